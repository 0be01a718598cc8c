// Windows only: what a user sees of "バージョン情報". Waits for the window CAPTION, opens its
// system menu from the keyboard (Alt+Space), saves the screen with the menu open, picks the
// menu's last item, waits for a box titled TITLE, saves a picture of it and closes it with
// Enter. Exits with 1 when the window or the box does not appear in time.
// Usage: versionbox CAPTION TITLE MENU.png BOX.png

#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <cstdio>
#include <windows.h>

namespace {

HWND waitForWindow(const std::wstring& caption, int seconds) {
    for (int tenths = 0; tenths < seconds * 10; ++tenths) {
        HWND window = FindWindowW(nullptr, caption.c_str());
        if (window && IsWindowVisible(window))
            return window;
        QThread::msleep(100);
    }
    return nullptr;
}

// `area` of the screen in device pixels, as the user sees it, whatever window is on top.
QImage grab(const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, previous);
    const QImage shot = QImage::fromHBITMAP(bitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

void press(WORD key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

void tap(WORD key) {
    press(key, true);
    press(key, false);
    QThread::msleep(300);
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 5)
        return 2;
    HWND window = waitForWindow(arguments.at(1).toStdWString(), 60);
    if (!window)
        return 1;
    QThread::sleep(2); // every control painted once
    SetForegroundWindow(window);
    QThread::msleep(300);

    press(VK_MENU, true);
    tap(VK_SPACE);
    press(VK_MENU, false);
    QThread::sleep(1);
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!grab(screen).save(arguments.at(3), "PNG"))
        return 3;
    // The menu opens on its first item; one up is its last, the one added.
    tap(VK_UP);
    tap(VK_RETURN);

    HWND box = waitForWindow(arguments.at(2).toStdWString(), 20);
    if (!box)
        return 1;
    QThread::sleep(1);
    RECT frame{};
    GetWindowRect(box, &frame);
    std::printf("box %ldx%ld\n", frame.right - frame.left, frame.bottom - frame.top);
    std::fflush(stdout);
    const bool saved = grab(frame).save(arguments.at(4), "PNG");
    SetForegroundWindow(box);
    tap(VK_RETURN);
    return saved ? 0 : 3;
}
