#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTimeZone>
#include <algorithm>
#include <fcntl.h>
#include <io.h>

// Without the min and max macros, which would break std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <dwmapi.h>

using namespace Qt::StringLiterals;

namespace nuberan::platform {

namespace {

// A console shows UTF-8 only when each write holds whole characters, and the C runtime
// may hand it a message byte by byte: so text for a console goes as UTF-16 through
// WriteConsoleW, which needs no code page either.
class ConsoleDevice final : public QIODevice {
public:
    // `owned`: the console was opened for this device, which closes it.
    explicit ConsoleDevice(HANDLE console, bool owned = false)
        : m_console(console)
        , m_owned(owned) {}
    ~ConsoleDevice() override {
        if (m_owned)
            CloseHandle(m_console);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        const QString text = m_decoder.decode(QByteArrayView(data, size));
        const auto* chars = reinterpret_cast<const wchar_t*>(text.utf16());
        for (qsizetype done = 0; done < text.size();) {
            const auto chunk = static_cast<DWORD>(std::min<qsizetype>(text.size() - done, 8192));
            DWORD written = 0;
            if (!WriteConsoleW(m_console, chars + done, chunk, &written, nullptr) || written == 0)
                return -1;
            done += written;
        }
        return size;
    }

private:
    HANDLE m_console;
    bool m_owned;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

// A file, a pipe or a device by the handle a windowed program was handed, for which the C
// runtime may have made no stream.
class HandleDevice final : public QIODevice {
public:
    explicit HandleDevice(HANDLE handle)
        : m_handle(handle) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        for (qint64 done = 0; done < size;) {
            const auto chunk = static_cast<DWORD>(std::min<qint64>(size - done, 1 << 20));
            DWORD written = 0;
            if (!WriteFile(m_handle, data + done, chunk, &written, nullptr) || written == 0)
                return -1;
            done += written;
        }
        return size;
    }

private:
    HANDLE m_handle;
};

} // namespace

QString commandLineText(const QStringList& arguments) {
    Q_UNUSED(arguments);
    return argumentsOfCommandLine(QString::fromWCharArray(GetCommandLineW()));
}

ProgramStart textEditorStart(const QString& path) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const QString folder = length > 0 && length < MAX_PATH
                               ? QString::fromWCharArray(system, static_cast<qsizetype>(length))
                               : QStringLiteral("C:\\Windows\\System32");
    return {folder + u"\\notepad.exe"_s, {QDir::toNativeSeparators(path)}};
}

Failure startEditorProgram(const ProgramStart& start, const QString& path) {
    QProcess process;
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        // A maximized window is also activated, so the user sees the text at once.
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = static_cast<WORD>(SW_SHOWMAXIMIZED);
    });
    process.setProgram(start.program);
    process.setArguments(start.arguments);
    if (!process.startDetached()) {
        return u"テキストエディター「"_s + QDir::toNativeSeparators(start.program) +
               u"」を起動できませんでした。ファイル「"_s + QDir::toNativeSeparators(path) +
               u"」は別の方法で開いてください。"_s;
    }
    return std::nullopt;
}

std::unique_ptr<QIODevice> openStandardStream(FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (DWORD mode = 0; GetConsoleMode(handle, &mode)) {
        auto console = std::make_unique<ConsoleDevice>(handle);
        console->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return console;
    }
    // Binary, so that the CR LF of --wiki - reaches a file or a pipe as it is.
    _setmode(_fileno(stream), _O_BINARY);
    auto file = std::make_unique<QFile>();
    if (!file->open(stream, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return nullptr;
    return file;
}

std::unique_ptr<QIODevice> openWindowProgramOutput() {
    const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
    const DWORD type =
        given && given != INVALID_HANDLE_VALUE ? GetFileType(given) : FILE_TYPE_UNKNOWN;
    if (DWORD mode = 0; type == FILE_TYPE_CHAR && GetConsoleMode(given, &mode)) {
        auto console = std::make_unique<ConsoleDevice>(given);
        console->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return console;
    }
    if (type != FILE_TYPE_UNKNOWN) {
        auto file = std::make_unique<HandleDevice>(given);
        file->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return file;
    }
    // A command prompt hands a windowed program no handles: its console is borrowed.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return nullptr;
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return nullptr;
    auto device = std::make_unique<ConsoleDevice>(console, true);
    device->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return device;
}

bool addSystemMenuItem(quintptr window, unsigned command, const QString& text,
                       bool separatorBefore) {
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window), FALSE);
    return menu && (!separatorBefore || AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) &&
           AppendMenuW(menu, MF_STRING, command, reinterpret_cast<const wchar_t*>(text.utf16()));
}

bool isSystemMenuCommand(const QByteArray& eventType, const void* message, unsigned command) {
    if (eventType != "windows_generic_MSG")
        return false;
    const auto* msg = static_cast<const MSG*>(message);
    // The low four bits of a system command are the system's own.
    return msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == command;
}

std::optional<QMargins> visibleFrameMargins(quintptr window) {
    const auto handle = reinterpret_cast<HWND>(window);
    // Without the desktop window manager's bounds (Wine may lack them), the window's
    // rectangle, which Wine draws in full.
    RECT frame{};
    if (FAILED(DwmGetWindowAttribute(handle, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame)) &&
        !GetWindowRect(handle, &frame))
        return std::nullopt;
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(handle, &client) || !ClientToScreen(handle, &origin))
        return std::nullopt;
    return QMargins(origin.x - frame.left, origin.y - frame.top,
                    frame.right - (origin.x + client.right),
                    frame.bottom - (origin.y + client.bottom));
}

std::optional<QDateTime> processStartTime(qint64 pid) {
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return std::nullopt;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    DWORD status = 0;
    // A handle keeps an ended process's record: only a running one counts.
    const bool running = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE &&
                         GetProcessTimes(process, &created, &exited, &kernel, &user);
    CloseHandle(process);
    if (!running)
        return std::nullopt;
    // Steps of 100 ns since 1601-01-01 UTC.
    constexpr qint64 kStepsBefore1970 = 116'444'736'000'000'000;
    const qint64 steps = qint64((quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    return QDateTime::fromMSecsSinceEpoch((steps - kStepsBefore1970) / 10'000, QTimeZone::utc());
}

} // namespace nuberan::platform
