#include "cli/cli.h"

#include <QCoreApplication>
#include <QFile>
#include <memory>

#ifdef Q_OS_WIN
#include <QStringDecoder>
#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// A console shows UTF-8 only when each write holds whole characters, and the C runtime
// may hand it a message byte by byte: so text for a console goes as UTF-16 through
// WriteConsoleW, which needs no code page either.
class ConsoleDevice final : public QIODevice {
public:
    explicit ConsoleDevice(HANDLE console)
        : m_console(console) {}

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
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

} // namespace
#endif

// Standard output or error, opened for writing UTF-8.
static std::unique_ptr<QIODevice> openStream(FILE* stream) {
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (DWORD mode = 0; GetConsoleMode(handle, &mode)) {
        auto console = std::make_unique<ConsoleDevice>(handle);
        console->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return console;
    }
    // Binary, so that the CR LF of --wiki - reaches a file or a pipe as it is.
    _setmode(_fileno(stream), _O_BINARY);
#endif
    auto file = std::make_unique<QFile>();
    if (!file->open(stream, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return nullptr;
    return file;
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nuberan-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NUBERAN_VERSION));

    const std::unique_ptr<QIODevice> out = openStream(stdout);
    const std::unique_ptr<QIODevice> err = openStream(stderr);
    if (!out || !err)
        return nuberan::exitFailed;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return nuberan::runCli(arguments, *out, *err, QCoreApplication::applicationDirPath());
}
