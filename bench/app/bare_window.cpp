// The reference of the start-up benchmark: a program that only opens an X11 window of the
// main window's size, paints it once when it is exposed, and waits to be ended.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 1020, 600, 0, 0, 0);
    XClassHint hint{const_cast<char*>("bare"), const_cast<char*>("BARE_WINDOW")};
    XSetClassHint(display, window, &hint);
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0x1D1D1D);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            XFillRectangle(display, window, gc, 0, 0, 1020, 600);
            XFlush(display);
            break;
        }
    }
    pause();
    return 0;
}
