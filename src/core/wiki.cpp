#include "core/wiki.h"

#include "core/cp932.h"
#include "core/periodtypes.h"
#include "core/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <array>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace nuberan {

namespace {

constexpr QStringView kCrLf = u"\r\n";

// Only U+0020 counts: an ideographic space is something the author typed on purpose.
bool isBlank(QStringView value) {
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c == u' '; });
}

template <FieldKey Key> QString plain(const IntroRecord& record) {
    return record.value(Key);
}

// A table cell: numbers right-aligned, a dash centred when there is nothing to show.
template <FieldKey Key> QString cell(const IntroRecord& record) {
    const QString value = record.value(Key);
    if (isBlank(value))
        return QStringLiteral("CENTER:-");
    return QStringLiteral("RIGHT:") + value;
}

template <FieldKey Key> QString synopsis(const IntroRecord& record) {
    const QString value = record.value(Key);
    if (isBlank(value))
        return value;
    return value + u"\r\n\r\n（ＯＰより）"_s;
}

// A wiki link from a site name and its address; either may be missing.
template <FieldKey Name, FieldKey Url> QString link(const IntroRecord& record) {
    const QString name = record.value(Name);
    const QString url = record.value(Url);
    if (name.isEmpty() && url.isEmpty())
        return QString();
    if (name.isEmpty())
        return u"[["_s + url + u'>' + url + u"]]"_s;
    if (url.isEmpty())
        return u"[["_s + name + u"]]"_s;
    return u"[["_s + name + u'>' + url + u"]]"_s;
}

template <FieldKey Key> QString page(const IntroRecord& record) {
    const QString value = record.value(Key);
    if (value.isEmpty())
        return QString();
    return u"[["_s + value + u"]]"_s;
}

QString edition(const IntroRecord& record) {
    const bool old = record.value(cboMain(4)) == kMarkBest;
    const bool se = record.value(cboMain(2)) == kMarkBest;
    const bool fe = record.value(cboMain(3)) == kMarkBest;
    if (old)
        return QStringLiteral("旧");
    if (se && !fe)
        return QStringLiteral("SE");
    if (fe && !se)
        return QStringLiteral("FE");
    // U+FF65, one byte in code page 932 like the letters around it.
    return QStringLiteral("SE･FE");
}

QString typeLabel(const IntroRecord& record) {
    return TypeLabel(record.value(cboMain(0)));
}

struct Step {
    QStringView placeholder;
    QString (*value)(const IntroRecord&);
};

// The order matters: a placeholder typed into a value is filled only by a later step.
constexpr std::array<Step, 26> kSteps{{
    {u"#type#", typeLabel},
    {u"#image#", plain<cboMain(1)>},
    {u"#sinario_name#", plain<txtMain(0)>},
    {u"#sakusya_name#", plain<txtMain(1)>},
    {u"#version#", cell<txtMain(21)>},
    {u"#update#", cell<txtMain(2)>},
    {u"#se#", plain<cboMain(2)>},
    {u"#fe#", plain<cboMain(3)>},
    {u"#old#", plain<cboMain(4)>},
    {u"#kibo#", plain<txtMain(3)>},
    {u"#start#", plain<txtMain(4)>},
    {u"#daimyo_name#", plain<txtMain(5)>},
    {u"#siro_name#", plain<txtMain(6)>},
    {u"#busyo_name#", plain<txtMain(7)>},
    {u"#daimyo_su#", plain<txtMain(8)>},
    {u"#siro_su#", plain<txtMain(9)>},
    {u"#busyo_su#", plain<txtMain(10)>},
    {u"#gaiyo#", plain<txtMain(11)>},
    {u"#arasuji#", synopsis<txtMain(12)>},
    {u"#biko#", plain<txtMain(13)>},
    {u"#download#", link<txtMain(14), txtMain(15)>},
    {u"#capture#", link<txtMain(16), txtMain(17)>},
    {u"#replay#", link<txtMain(18), txtMain(19)>},
    {u"#kanren#", page<txtMain(20)>},
    {u"#sefe#", edition},
    {u"#period_type#", plain<cboMain(0)>},
}};

// Every occurrence, left to right; the search goes on in the original text, so the
// inserted value is never scanned again by the same step.
QString replaceAll(const QString& text, QStringView placeholder, const QString& value) {
    qsizetype at = text.indexOf(placeholder);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    do {
        out += QStringView(text).sliced(from, at - from);
        out += value;
        from = at + placeholder.size();
        at = text.indexOf(placeholder, from);
    } while (at >= 0);
    out += QStringView(text).sliced(from);
    return out;
}

QString templateFailure(const QString& path, const QString& reason) {
    if (!QFileInfo::exists(path))
        return QStringLiteral("テンプレートファイル「%1」が見つかりません。")
            .arg(displayPath(path));
    return QStringLiteral("テンプレートファイルを読み込めませんでした。") + reason;
}

} // namespace

TextResult readTemplate(const QString& path) {
    LineReader reader(path);
    if (const Status opened = reader.open(); !opened)
        return {QString(), Status::failure(templateFailure(path, opened.message()))};
    QString text;
    while (const auto line = reader.readLine()) {
        text += *line;
        text += kCrLf;
    }
    if (const Status read = reader.status(); !read)
        return {QString(), Status::failure(templateFailure(path, read.message()))};
    return {text, Status::success()};
}

QString FillTemplate(QStringView templateText, const IntroRecord& record) {
    QString text = templateText.toString();
    for (const Step& step : kSteps)
        text = replaceAll(text, step.placeholder, step.value(record));
    return text;
}

QByteArray wikiFileBytes(QStringView text) {
    const QString withEnd = text.toString() + u"\r\n"_s;
    return cp932::encode(withEnd, cp932::Unmappable::numericReference).bytes;
}

Status writeWikiFile(const QString& path, QStringView text) {
    return writeFileAtomically(path, wikiFileBytes(text));
}

Status BuildWikiText(const IntroRecord& record, const QString& programFolder,
                     WikiPlatform& platform) {
    const auto fail = [&platform](const QString& description) {
        Status status = Status::failure(QStringLiteral("想定外エラー。残念。\r\n") + description);
        platform.showMessage(status.message());
        return status;
    };
    const QDir folder(programFolder);
    const QString templatePath = folder.filePath(QStringLiteral("template.wrt"));
    const QString wikiPath = folder.filePath(QStringLiteral("wiki.txt"));

    const TextResult read = readTemplate(templatePath);
    if (!read.status)
        return fail(read.status.message());
    const QString text = FillTemplate(read.text, record);

    if (const Status written = writeWikiFile(wikiPath, text); !written)
        return fail(written.message());

    const QString saved = u"テキストは「"_s + displayPath(wikiPath) + u"」に保存されています。"_s;
    if (const Status copied = platform.setClipboardText(text); !copied)
        return fail(u"クリップボードにテキストを設定できませんでした。"_s + saved +
                    copied.message());

    if (const Status started = platform.startEditor(wikiPath); !started) {
        if (!started.message().isEmpty())
            return fail(started.message());
        return fail(u"テキストエディターを起動できませんでした。"_s + saved);
    }
    return Status::success();
}

Status startTextEditor(const QString& path) {
    QProcess process;
    QString program;
    QStringList arguments;
    QString hint;
#ifdef Q_OS_WIN
    program = QStringLiteral("notepad.exe");
    arguments = QStringList{QDir::toNativeSeparators(path)};
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        // A maximized window is also activated, so the user sees the text at once.
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = static_cast<WORD>(SW_SHOWMAXIMIZED);
    });
#else
    // The variable names a program, not a command line: nothing is split or quoted.
    program = qEnvironmentVariable("NUBERAN_EDITOR");
    if (!program.isEmpty()) {
        arguments = QStringList{path};
    } else {
#ifdef Q_OS_MACOS
        program = QStringLiteral("open");
        arguments = QStringList{QStringLiteral("-t"), path};
#else
        program = QStringLiteral("xdg-open");
        arguments = QStringList{path};
#endif
    }
    hint = QStringLiteral("環境変数 NUBERAN_EDITOR でエディターを指定できます。");
#endif
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached()) {
        return Status::failure(u"テキストエディター「"_s + displayPath(program) +
                               u"」を起動できませんでした。ファイル「"_s + displayPath(path) +
                               u"」は別の方法で開いてください。"_s + hint);
    }
    return Status::success();
}

} // namespace nuberan
