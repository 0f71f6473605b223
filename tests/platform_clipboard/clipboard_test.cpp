// The text clipboard: the recorder for tests, and the X11 owner answering another client's
// paste on a private Xvfb.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clipboard/clipboard.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// What another client gets when it pastes the CLIPBOARD selection as target; nullopt-like
// "<none>" when the owner refuses or does not answer.
std::string Paste(const char* targetName, Atom* type = nullptr) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return "<no display>";
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    Atom target = XInternAtom(dpy, targetName, False);
    Atom property = XInternAtom(dpy, "PASTED", False);
    XConvertSelection(dpy, clipboard, target, property, w, CurrentTime);
    XFlush(dpy);
    std::string result = "<none>";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        XEvent e;
        if (!XCheckTypedWindowEvent(dpy, w, SelectionNotify, &e)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (e.xselection.property == None)
            break;
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy, w, property, 0, 1 << 24, True, AnyPropertyType, &actual, &format, &count,
                           &after, &data);
        if (type)
            *type = actual;
        if (data && format == 8)
            result.assign(reinterpret_cast<char*>(data), count);
        if (data && format == 32) {
            // Atoms arrive as longs: give their names.
            result.clear();
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(dpy, reinterpret_cast<Atom*>(data)[i]);
                result += std::string(i ? "," : "") + (name ? name : "?");
                if (name)
                    XFree(name);
            }
        }
        if (data)
            XFree(data);
        break;
    }
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
    return result;
}

} // namespace

TEST(Clipboard, RecorderKeepsTextsInOrder) {
    plat::ClipboardRecorder recorder;
    plat::SetClipboardSink(&recorder);
    std::thread writer([] { plat::SetClipboardText("one"); });
    ASSERT_TRUE(recorder.WaitForTexts(1, 2000));
    writer.join();
    EXPECT_TRUE(plat::SetClipboardText("two\r\n"));
    plat::SetClipboardSink(nullptr);
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"one", "two\r\n"}));
    EXPECT_FALSE(recorder.WaitForTexts(3, 10));
}

TEST(Clipboard, X11OwnerAnswersPastes) {
    // Made before the owner's first use, so it outlives the owner thread at exit.
    static testwin::Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "Xvfb is not available";
    // Without a server the text is refused, and a later export tries again.
    setenv("DISPLAY", ":9999", 1);
    EXPECT_FALSE(plat::SetClipboardText("lost"));
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    ASSERT_TRUE(plat::SetClipboardText("19.686\t-70.000\r\n"));
    Atom type = None;
    EXPECT_EQ(Paste("UTF8_STRING", &type), "19.686\t-70.000\r\n");
    EXPECT_EQ(Paste("STRING"), "19.686\t-70.000\r\n");
    EXPECT_EQ(Paste("TARGETS"), "TARGETS,UTF8_STRING,STRING,TEXT");
    EXPECT_EQ(Paste("image/png"), "<none>");

    // A new text replaces the old; a long one arrives whole.
    std::string longText;
    for (int k = 0; longText.size() < 400000; ++k)
        longText += std::to_string(k) + ".000\t-360.000\r\n";
    ASSERT_TRUE(plat::SetClipboardText(longText));
    EXPECT_EQ(Paste("UTF8_STRING"), longText);
}
