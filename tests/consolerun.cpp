// Windows only: runs the command line it is given in a console of its own and writes what
// that console then shows, as UTF-8, to its standard output, so that a test can see the
// screen a user would. Exits with 77 when the console keeps no screen (Wine without a
// display). Usage: consolerun [--attach] COMMAND...
// With --attach the command is handed no standard handles, as a command prompt starts a
// windowed program: it has to find the console itself.

#include "platform/platform.h"

#include <QString>
#include <string>
#include <windows.h>

int main() {
    const HANDLE result = GetStdHandle(STD_OUTPUT_HANDLE);
    QString commandLine =
        nuberan::platform::argumentsOfCommandLine(QString::fromWCharArray(GetCommandLineW()));
    const bool attach = commandLine.startsWith(QStringLiteral("--attach "));
    if (attach)
        commandLine = nuberan::platform::argumentsOfCommandLine(commandLine);
    std::wstring command = commandLine.toStdWString();

    FreeConsole();
    if (!AllocConsole())
        return 1;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    // Wide enough that no line wraps, so that each line reads back in one piece; never
    // lower than the console window, or Windows refuses it.
    const COORD size{1000, 30};
    if (!SetConsoleScreenBufferSize(screen, size))
        return 77;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (attach) {
        // Windows would copy these values over, which mean nothing in the other process.
        SetStdHandle(STD_INPUT_HANDLE, nullptr);
        SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
        SetStdHandle(STD_ERROR_HANDLE, nullptr);
    } else {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = screen;
        startup.hStdError = screen;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, !attach, 0, nullptr, nullptr,
                        &startup, &process))
        return 2;
    WaitForSingleObject(process.hProcess, INFINITE);

    std::wstring cells(std::size_t(size.X) * std::size_t(size.Y), L' ');
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(screen, cells.data(), DWORD(cells.size()), COORD{0, 0}, &read))
        return 3;
    QString text;
    for (DWORD row = 0; row * DWORD(size.X) < read; ++row) {
        const auto line = QString::fromWCharArray(cells.data() + row * DWORD(size.X), size.X);
        text += line.trimmed();
        text += u'\n';
    }
    const QByteArray bytes = text.trimmed().toUtf8();
    DWORD written = 0;
    return WriteFile(result, bytes.constData(), DWORD(bytes.size()), &written, nullptr) ? 0 : 4;
}
