#include "core/settings.h"

#include "core/cp932.h"
#include "core/encodingcheck.h"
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

// The field of line `line` (from 1) set from the file's text of that line.
void setLine(IntroRecord& record, int line, QStringView text) {
    if (isTextLine(line)) {
        QString value = text.toString();
        value.replace(u'\t', u"\r\n"_s);
        record.setValue(keyOfLine(line), value);
    } else {
        record.setValue(keyOfLine(line), text.toString());
    }
}

// The lines of a file read as UTF-8, split as LineReader splits them: at CR LF or a
// lone CR, a lone LF kept, no empty line after a last line end. Their number.
int setLinesOf(IntroRecord& record, QStringView text) {
    int line = 0;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] != u'\r')
            continue;
        if (++line <= kLineCount)
            setLine(record, line, text.sliced(start, i - start));
        if (i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size && ++line <= kLineCount)
        setLine(record, line, text.sliced(start));
    return line;
}

QString lineCountWarning(const QString& path, int lines) {
    return lines < kLineCount
               ? QStringLiteral("設定ファイル「%1」は %2 行です。ぬべらんライターが保存する設定"
                                "ファイルは %3 行なので、足りない行の項目は読み込む前のままです。")
                     .arg(displayPath(path))
                     .arg(lines)
                     .arg(kLineCount)
               : QStringLiteral("設定ファイル「%1」は %2 行です。ぬべらんライターが保存する設定"
                                "ファイルは %3 行なので、%4 行目からは読み込みませんでした。")
                     .arg(displayPath(path))
                     .arg(lines)
                     .arg(kLineCount)
                     .arg(kLineCount + 1);
}

} // namespace

Status LoadSettings(IntroRecord& record, const QString& path) {
    if (const std::optional<QString> text = readPlainUtf8File(path, kMaxSettingsFileSize)) {
        Status status = Status::success();
        status.addWarning(readAsUtf8Note(path) + u"保存するときはシフトJISで書き込みます。"_s);
        if (const int lines = setLinesOf(record, *text); lines != kLineCount) {
            status.addWarnings(lineEndWarnings(path, lineEndsOf(*text), !text->contains(u'\r')));
            status.addWarning(lineCountWarning(path, lines));
        }
        return status;
    }
    LineReader reader(path, kMaxSettingsFileSize);
    if (Status opened = reader.open(); !opened)
        return opened;
    int line = 0;
    while (const auto text = reader.readLine()) {
        ++line;
        if (line > kLineCount)
            continue; // read on, so that the whole file is taken as it was
        setLine(record, line, *text);
    }
    Status status = reader.status();
    status.addWarnings(reader.warnings());
    // Its 28 lines read, a file's LFs are inside values (the window saves a value's lone LF
    // as it is): only a file of another count was split wrongly.
    if (status && line != kLineCount) {
        status.addWarnings(reader.lineEndWarnings());
        status.addWarning(lineCountWarning(path, line));
    }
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
