#include "core/settings.h"

#include "core/cp932.h"
#include "core/filewrite.h"
#include "core/linereader.h"
#include "core/paths.h"

using namespace Qt::StringLiterals;

namespace nuberan {

namespace {

constexpr int kLineCount = kFieldCount;
constexpr int kFirstChoiceLine = 2;
constexpr int kFirstTextLine = kFirstChoiceLine + kChoiceFieldCount;
static_assert(kFirstTextLine + kTextFieldCount - 1 == kLineCount);

// The field a line (from 1) of the file holds; the file's order differs from
// the field table's, so it is derived here rather than read from the table.
FieldKey keyOfLine(int line) {
    if (line < kFirstChoiceLine)
        return lblPath();
    if (line < kFirstTextLine)
        return cboMain(line - kFirstChoiceLine);
    return txtMain(line - kFirstTextLine);
}

bool isTextLine(int line) {
    return line >= kFirstTextLine;
}

// A text field's line breaks would end the file's line, so each CR LF travels as a
// TAB. Any other CR would end the line too and push every later field down one
// line: in a text field it travels as a line break (a TAB), in lines 1 to 6,
// which have no such conversion, it is left out. A lone LF is kept as it is.
QString lineText(const IntroRecord& record, int line, bool* lostLineBreak = nullptr) {
    QString text = record.value(keyOfLine(line));
    if (isTextLine(line))
        text.replace(u"\r\n"_s, u"\t"_s);
    if (!text.contains(u'\r'))
        return text;
    if (lostLineBreak)
        *lostLineBreak = true;
    if (isTextLine(line))
        text.replace(u'\r', u'\t');
    else
        text.remove(u'\r');
    return text;
}

} // namespace

Status LoadSettings(IntroRecord& record, const QString& path) {
    LineReader reader(path, kMaxSettingsFileSize);
    if (Status opened = reader.open(); !opened)
        return opened;
    int line = 0;
    while (const auto text = reader.readLine()) {
        ++line;
        if (line > kLineCount)
            continue; // read on, so that the whole file is taken as it was
        if (isTextLine(line)) {
            QString value = text->toString();
            value.replace(u'\t', u"\r\n"_s);
            record.setValue(keyOfLine(line), value);
        } else {
            record.setValue(keyOfLine(line), text->toString());
        }
    }
    Status status = reader.status();
    status.addWarnings(reader.warnings());
    status.addWarnings(reader.lineEndWarnings());
    return status;
}

QByteArray settingsBytes(const IntroRecord& record) {
    QString text;
    for (int line = 1; line <= kLineCount; ++line) {
        text += lineText(record, line);
        text += u"\r\n"_s;
    }
    return cp932::encode(text, cp932::Unmappable::question).bytes;
}

QList<SettingsProblem> settingsProblems(const IntroRecord& record) {
    QList<SettingsProblem> problems;
    for (int line = 1; line <= kLineCount; ++line) {
        SettingsProblem problem{keyOfLine(line), false, false};
        problem.unencodable = !cp932::canEncode(lineText(record, line, &problem.lineBreak));
        if (problem.unencodable || problem.lineBreak)
            problems.append(problem);
    }
    return problems;
}

QList<FieldKey> unrepresentableFields(const IntroRecord& record) {
    QList<FieldKey> keys;
    for (const SettingsProblem& problem : settingsProblems(record))
        keys.append(problem.key);
    return keys;
}

Status writeSettings(const IntroRecord& record, const QString& path) {
    const QByteArray bytes = settingsBytes(record);
    // Larger than a load takes, the file could be written but never read back.
    if (bytes.size() > kMaxSettingsFileSize)
        return Status::failure(
            QStringLiteral("設定ファイルを保存できませんでした。ファイル「%1」は %2 を超え、"
                           "読み込めない大きさになるため、書き込みませんでした。")
                .arg(displayPath(path), sizeText(kMaxSettingsFileSize)));
    const Status written = writeFileAtomically(path, bytes);
    if (written)
        return written;
    return Status::failure(u"設定ファイルを保存できませんでした。"_s + written.message());
}

} // namespace nuberan
