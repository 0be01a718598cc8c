#include "platform/platform.h"
#include "window/form1.h"
#include "window/qtplatform.h"

#include <QApplication>
#include <QFileDevice>
#include <QStandardPaths>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// `nuberan-writer --version`: one line on standard output, as nuberan-cli prints it, or
// exit status 1 and a word on standard error (a full disk shows only at the flush).
int printVersion() {
    const std::unique_ptr<QIODevice> out = nuberan::platform::openWindowProgramOutput();
    const QByteArray line = QByteArrayLiteral("nuberan-writer " NUBERAN_VERSION "\n");
    auto* file = qobject_cast<QFileDevice*>(out.get());
    if (out && out->write(line) == line.size() && (!file || file->flush()))
        return 0;
    if (const std::unique_ptr<QIODevice> err = nuberan::platform::openStandardStream(stderr))
        err->write(u"nuberan-writer: 標準出力に書き込めませんでした。\n"_s.toUtf8());
    return 1;
}

// What "バージョン情報" in the window's system menu shows.
QString versionText() {
    return u"ぬべらんライター %1\n\n"
           "Copyright © 2026 ぬべらんライター開発者\n"
           "MIT ライセンスのもとで配布しています（LICENSE.txt）。\n"
           "ソースコード：%2\n\n"
           "Qt %3（LGPL-3.0）など、いっしょに配布しているライブラリーのライセンスと"
           "ソースの入手先は、exe と同じフォルダーの THIRD-PARTY.txt にあります。"_s.arg(
               QStringLiteral(NUBERAN_VERSION), QStringLiteral(NUBERAN_SOURCE_URL),
               QString::fromLatin1(qVersion()));
}

} // namespace

int main(int argc, char* argv[]) {
    // Before QApplication, which needs a display. Only this argument alone: any other
    // command line names a settings file, as it always has.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return printVersion();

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
    form.addSystemMenuItems(versionText());
    form.show();
    return app.exec();
}
