// window_start TITLE PROGRAM [ARGUMENT...]: starts PROGRAM on the X display of
// $DISPLAY and prints the seconds from just before its start until a top-level
// window titled TITLE is mapped, then ends it. Exits 1 after 30 s without one.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string title(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    // Tries the UTF-8 `_NET_WM_NAME` first and the older `WM_NAME` after it; an absent or empty
    // property moves on to the next, and with neither the result is empty.
    for (const auto& [property, type] :
         {std::pair{netName, utf8}, std::pair{XA_WM_NAME, XA_STRING}}) {
        Atom actual = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length 4096 counts 32-bit units, so at most 16 KiB of the title is read.
        if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &actual,
                               &format, &items, &after, &data) == Success &&
            data) {
            // Xlib allocated `data`, so it is copied and then freed before any return.
            std::string text(reinterpret_cast<char*>(data), items);
            XFree(data);
            if (!text.empty())
                return text;
        }
        (void)type;
    }
    return {};
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_start TITLE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_start: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    // Asks for events about direct children of the root. This and the `XSync` come before the
    // fork, so that the server already reports windows when the program maps its first one.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // `execvp` returns only on failure; `_exit` then ends the child without running the
        // parent's exit handlers or flushing its copied stdio buffers.
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    const int fd = ConnectionNumber(display);
    int status = 1;
    for (;;) {
        // Empties Xlib's own queue before waiting: events already read from the socket would not
        // wake `select`.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify)
                continue;
            if (title(display, event.xmap.window) == argv[1]) {
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::printf("%.4f\n", seconds);
                status = 0;
                goto done;
            }
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30))
            goto done;
        // `select` overwrites the set and may change the timeout, so both are built anew each
        // round. Waiting at most 0.1 s lets the 30 s limit be noticed even when no event comes.
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        timeval wait{0, 100000};
        select(fd + 1, &read, nullptr, nullptr, &wait);
    }
done:
    kill(child, SIGTERM);
    // Waits until the program has gone, so that runs in a row do not overlap.
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return status;
}
