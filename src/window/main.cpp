#include "platform/platform.h"
#include "window/form1.h"
#include "window/qtplatform.h"

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // No display name: Qt would append it to the window's caption.
    QApplication::setApplicationName(QStringLiteral("nuberan-writer"));
    QApplication::setApplicationVersion(QStringLiteral(NUBERAN_VERSION));

    nuberan::window::installQtTranslation(app);

    nuberan::window::QtWindowPlatform platform(nullptr);
    nuberan::window::Form1 form(
        platform, QApplication::applicationDirPath(),
        {QStringLiteral(NUBERAN_DOMEI_SITE_URL), QStringLiteral(NUBERAN_OLD_SITE_URL)});
    platform.setParentWidget(&form);
    // The author's own data folder (%LOCALAPPDATA% on Windows), never the program's.
    form.keepRecoveryIn(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    form.Load(nuberan::platform::commandLineText(arguments));
    form.show();
    return app.exec();
}
