/*
 * Launches a text editor, wraps the standard streams for writing and works out when a process
 * started, while the window calls answer with a fixed false or nothing. Starting an editor takes
 * two steps: one function picks the program and its arguments, the other launches that pair and
 * turns a failed launch into the user's message. The functions share no state, so each can be
 * called on its own.
 */
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimeZone>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace nuberan::platform {

QString commandLineText(const QStringList& arguments) {
    return arguments.join(u' ');
}

ProgramStart textEditorStart(const QString& path) {
    // The variable names a program, not a command line: nothing is split or quoted.
    const QString editor = qEnvironmentVariable("NUBERAN_EDITOR");
    // Set but empty counts as unset.
    if (!editor.isEmpty())
        return {editor, {path}};
#ifdef Q_OS_MACOS
    return {QStringLiteral("open"), {QStringLiteral("-t"), path}};
#else
    return {QStringLiteral("xdg-open"), {path}};
#endif
}

Failure startEditorProgram(const ProgramStart& start, const QString& path) {
    QProcess process;
    process.setProgram(start.program);
    process.setArguments(start.arguments);
    // Detached, the editor outlives the local QProcess; only a failed launch is reported, not how
    // the editor exits later.
    if (!process.startDetached()) {
        return u"テキストエディター「"_s + QDir::toNativeSeparators(start.program) +
               u"」を起動できませんでした。ファイル「"_s + QDir::toNativeSeparators(path) +
               u"」は別の方法で開いてください。"_s
               u"環境変数 NUBERAN_EDITOR でエディターを指定できます。"_s;
    }
    return std::nullopt;
}

std::unique_ptr<QIODevice> openStandardStream(FILE* stream) {
    auto file = std::make_unique<QFile>();
    // A QFile opened on a FILE* does not close it when destroyed, so the stream stays usable
    // afterwards.
    if (!file->open(stream, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return nullptr;
    return file;
}

std::unique_ptr<QIODevice> openWindowProgramOutput() {
    return openStandardStream(stdout);
}

// The window managers here keep their window menus to themselves.
bool addSystemMenuItem(quintptr, unsigned, const QString&, bool) {
    return false;
}

bool isSystemMenuCommand(const QByteArray&, const void*, unsigned) {
    return false;
}

std::optional<QMargins> visibleFrameMargins(quintptr) {
    return std::nullopt;
}

std::optional<QDateTime> processStartTime(qint64 pid) {
#ifdef Q_OS_LINUX
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The name, the second field, is in parentheses and may hold blanks and parentheses
    // itself: the fields after the last ")" start with the third.
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    // simplified() drops the blank after the parenthesis, so the third field lands at index 0.
    const QList<QByteArray> fields = line.sliced(nameEnd + 1).simplified().split(' ');
    // The start time is field 22 counted from 1, hence index 19 here.
    constexpr qsizetype kStartField = 22 - 3;
    bool ok = false;
    // With too few fields ok stays false, which the check below turns into nothing.
    const qint64 ticks = fields.size() > kStartField ? fields[kStartField].toLongLong(&ok) : 0;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0)
        return std::nullopt;
    QFile system(u"/proc/stat"_s);
    if (!system.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& entry : system.readAll().split('\n')) {
        if (!entry.startsWith("btime "))
            continue;
        const qint64 boot = entry.sliced(6).trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // Multiplying before dividing keeps the fraction of a second: 250 ticks at 100 per second
        // give 2500 ms, not 2000.
        return QDateTime::fromMSecsSinceEpoch(boot * 1000 + ticks * 1000 / ticksPerSecond,
                                              QTimeZone::utc());
    }
    return std::nullopt;
#else
    (void)pid;
    return std::nullopt;
#endif
}

} // namespace nuberan::platform
