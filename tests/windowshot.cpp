// Windows only: waits until a top-level window with the given caption is shown, then saves
// a picture of it, frame and caption included, as PNG. Exits with 1 when no such window
// appears in time. Usage: windowshot CAPTION FILE.png [SECONDS]

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <windows.h>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    const std::wstring caption = arguments.at(1).toStdWString();
    const int seconds = arguments.size() > 3 ? arguments.at(3).toInt() : 60;

    HWND window = nullptr;
    for (int tenths = 0; tenths < seconds * 10; ++tenths) {
        window = FindWindowW(nullptr, caption.c_str());
        if (window && IsWindowVisible(window))
            break;
        window = nullptr;
        QThread::msleep(100);
    }
    if (!window)
        return 1;
    // Time to paint every control once.
    QThread::sleep(2);
    RECT frame{};
    GetWindowRect(window, &frame);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
        0, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    return shot.save(arguments.at(2), "PNG") ? 0 : 3;
}
