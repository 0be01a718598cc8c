/*
 * Starts the editor as a detached process and writes to the standard streams through QFile, while
 * the window functions only report that they did nothing. textEditorStart decides the program and
 * its arguments; startEditorProgram launches exactly those.
 */
#include "core/paths.h"
#include "platform/platform.h"

#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace nuberan::platform {

QString commandLineText(const QStringList& arguments) {
    // The bounds between arguments are lost: "a b" and "c" become "a b c".
    return arguments.join(u' ');
}

ProgramStart textEditorStart(const QString& path) {
    // The variable names a program, not a command line: nothing is split or quoted.
    const QString editor = qEnvironmentVariable("NUBERAN_EDITOR");
    // Unset and empty are treated alike: both fall through to the desktop's opener.
    if (!editor.isEmpty())
        return {editor, {path}};
#ifdef Q_OS_MACOS
    return {QStringLiteral("open"), {QStringLiteral("-t"), path}};
#else
    return {QStringLiteral("xdg-open"), {path}};
#endif
}

// `path` serves the message alone; the process sees only start.arguments, which must already hold
// it.
Status startEditorProgram(const ProgramStart& start, const QString& path) {
    QProcess process;
    process.setProgram(start.program);
    process.setArguments(start.arguments);
    if (!process.startDetached()) {
        return Status::failure(u"テキストエディター「"_s + displayPath(start.program) +
                               u"」を起動できませんでした。ファイル「"_s + displayPath(path) +
                               u"」は別の方法で開いてください。"_s
                               u"環境変数 NUBERAN_EDITOR でエディターを指定できます。"_s);
    }
    return Status::success();
}

Status startTextEditor(const QString& path) {
    return startEditorProgram(textEditorStart(path), path);
}

std::unique_ptr<QIODevice> openStandardStream(FILE* stream) {
    auto file = std::make_unique<QFile>();
    // Unbuffered, so each write goes out at once. A QFile opened on a FILE* does not close it, so
    // the stream outlives the device.
    if (!file->open(stream, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return nullptr;
    return file;
}

std::unique_ptr<QIODevice> openWindowProgramOutput() {
    return openStandardStream(stdout);
}

// The window managers here keep their window menus to themselves.
bool addSystemMenuItem(quintptr, unsigned, const QString&) {
    return false;
}

bool isSystemMenuCommand(const QByteArray&, const void*, unsigned) {
    return false;
}

std::optional<QMargins> visibleFrameMargins(quintptr) {
    return std::nullopt;
}

} // namespace nuberan::platform
