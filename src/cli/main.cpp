/*
 * Starts the Qt core application, which the argument list and program folder are read from, opens
 * both standard streams and returns runCli's result as the exit status.
 */
#include "cli/cli.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <memory>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nuberan-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NUBERAN_VERSION));

    const std::unique_ptr<QIODevice> out = nuberan::platform::openStandardStream(stdout);
    const std::unique_ptr<QIODevice> err = nuberan::platform::openStandardStream(stderr);
    // With a stream missing, only the exit status reports the failure.
    if (!out || !err)
        return nuberan::exitFailed;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return nuberan::runCli(arguments, *out, *err, QCoreApplication::applicationDirPath());
}
