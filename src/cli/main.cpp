#include "cli/cli.h"

#include <QCoreApplication>
#include <QFile>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

int main(int argc, char* argv[]) {
#ifdef Q_OS_WIN
    // Messages and --wiki - are UTF-8; make the console show them as such.
    SetConsoleOutputCP(CP_UTF8);
    // Binary, so that the CR LF of --wiki - reaches the output as it is.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nuberan-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NUBERAN_VERSION));

    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return nuberan::exitFailed;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return nuberan::runCli(arguments, out, err, QCoreApplication::applicationDirPath());
}
