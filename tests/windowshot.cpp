// Windows only: waits until a top-level window with the given caption is shown, then saves
// a picture of it, frame and caption included, as PNG. Exits with 1 when no such window
// appears in time. Usage: windowshot CAPTION FILE.png [SECONDS]

#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <cstdio>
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
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    std::printf("frame %ld,%ld %ldx%ld in the work area %ld,%ld %ldx%ld\n", frame.left, frame.top,
                frame.right - frame.left, frame.bottom - frame.top, work.left, work.top,
                work.right - work.left, work.bottom - work.top);
    std::fflush(stdout);
    // Straight from the screen in device pixels, which GetWindowRect gives this DPI-aware
    // process; Qt's grab takes device-independent ones and at 144 DPI returned black.
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    HDC screen = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    const QImage shot = QImage::fromHBITMAP(bitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return shot.save(arguments.at(2), "PNG") ? 0 : 3;
}
