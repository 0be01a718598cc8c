#pragma once

// What differs by operating system, and nothing else: the raw command line, starting
// the text editor, the console, the window's system menu, the frame drawn around a
// window and when a process started. One header; CMake builds platform_win.cpp or
// platform_posix.cpp behind it, so that no other file tests the system. Below the core: Qt and the
// system alone.

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdio>
#include <memory>
#include <optional>

namespace nuberan::platform {

// What a call that can fail gives back: nothing on success, else the message for the
// user, naming the file. The layers above make a Status of it.
using Failure = std::optional<QString>;

// The arguments after the program's name as one text. On Windows it is the raw
// command line, so that two spaces or a TAB inside an unquoted path survive;
// elsewhere `arguments` (without the program) joined with spaces.
QString commandLineText(const QStringList& arguments);

// What follows the program's name in a raw Windows command line. The name ends
// where Windows ends it: at the closing quote when it starts with one, else at
// the first space or TAB; the blanks after it are skipped, all else is kept.
// Pure text, built on every system so that every system's tests run it.
QString argumentsOfCommandLine(QStringView commandLine);

struct ProgramStart {
    QString program;
    QStringList arguments;
};

// The editor startTextEditor starts on `path`: on Windows the Notepad of the system
// folder, by its full path (by name alone Windows would first take a notepad.exe
// lying in the current folder); elsewhere $NUBERAN_EDITOR or the desktop's opener.
ProgramStart textEditorStart(const QString& path);

// Starts `start` without waiting (on Windows with its window maximized), the path
// as one argument, never through a shell; a failure names the program and `path`.
[[nodiscard]] Failure startEditorProgram(const ProgramStart& start, const QString& path);

// Opens `path` in the text editor without waiting.
[[nodiscard]] Failure startTextEditor(const QString& path);

// Standard output or error (`stream`), opened for writing UTF-8: on a Windows console
// as text the console shows, elsewhere the bytes as they are (no CR LF conversion).
// Nothing when the stream cannot be opened.
std::unique_ptr<QIODevice> openStandardStream(FILE* stream);

// Standard output of the windowed program, as openStandardStream(stdout) makes it. On
// Windows such a program is given none when started from a console, so it writes to the
// console of the program that started it (a command prompt), unless it was handed a file
// or a pipe. Nothing when there is neither (started from Explorer).
std::unique_ptr<QIODevice> openWindowProgramOutput();

// The command of the window's item "バージョン情報": below 0xF000, where the system's own
// commands begin, and with the low four bits clear, which Windows uses itself.
inline constexpr unsigned kVersionMenuCommand = 0x0110;
// The window's item "新規", by the same rules.
inline constexpr unsigned kNewPageMenuCommand = 0x0120;

// On Windows, appends `text` as the item `command` to the system menu (Alt+Space) of the
// native window `window` (what QWidget::winId gives), after a separator unless it follows
// an item of the program's own. Elsewhere it adds nothing and returns false.
bool addSystemMenuItem(quintptr window, unsigned command, const QString& text,
                       bool separatorBefore = true);

// Whether a native event, as QWidget::nativeEvent receives it, is the pick of the item
// `command` in a window's system menu. Always false outside Windows.
bool isSystemMenuCommand(const QByteArray& eventType, const void* message, unsigned command);
// The frame the window system draws around the client area of the top-level window
// `window` (its native id), in device pixels, as the user sees it. On Windows from the
// window's visible bounds: Qt's margins leave out the borders that Windows 10 keeps
// invisible, whether or not they are (under Wine they are drawn), and come out less
// than none. Nothing elsewhere, where Qt's own margins are the frame.
std::optional<QMargins> visibleFrameMargins(quintptr window);

// When the running process `pid` of this machine started: on Linux from /proc (whole
// seconds of the boot time plus the clock ticks after it), on Windows from the system's own
// record. Nothing when there is no such process, when it may not be asked, or on other
// systems.
std::optional<QDateTime> processStartTime(qint64 pid);

} // namespace nuberan::platform
