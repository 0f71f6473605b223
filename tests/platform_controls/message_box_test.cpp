// The system message box: recorded by the fake, written to stderr without a screen, and
// a drawn window answered with a click on X11.

#include "platform/controls/message_box.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace plat;

namespace {

TEST(MessageBox, TheFakeRecordsEveryBoxAndAnswersOk) {
    RecordingMessageBoxes boxes;
    EXPECT_EQ(MessageBox(0, u"a\n[1]", u"Image not found", mb::IconError), kIdOk);
    EXPECT_EQ(MessageBox(7, u"b", u"c", mb::Ok), kIdOk);
    std::vector<MessageBoxRecord> records = boxes.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, u"a\n[1]");
    EXPECT_EQ(records[0].caption, u"Image not found");
    EXPECT_EQ(records[0].flags, mb::IconError);
    EXPECT_EQ(records[1].owner, 7u);
}

TEST(MessageBox, WithoutAScreenTheBoxGoesToStderr) {
    ASSERT_NE(CurrentDisplay(), DisplayKind::X11);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(0, u"\\Image\\x.png\n[42]", u"Image not found", mb::IconError), kIdOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Image not found] \\Image\\x.png\n[42]\n");
}

TEST(MessageBox, OnX11ADrawnBoxWaitsForItsOkButton) {
    testwin::Xvfb xvfb;
    if (!xvfb.Start()) {
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    }
    if (testwin::RunTool({"sh", "-c", "command -v xdotool > /dev/null"}) != 0) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    ASSERT_TRUE(InitDisplay(DisplayKind::X11));

    std::atomic<bool> drawn{false}, clicked{false};
    std::thread user([&] {
        Hwnd box = 0;
        Rect r;
        ::Display* display = XOpenDisplay(xvfb.Display().c_str());
        for (int i = 0; i < 500 && !drawn; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            box = FindWindow("QHD_MESSAGEBOX");
            if (!box || !GetWindowRect(box, &r) || !display) {
                continue;
            }
            // Drawn once the error icon's red shows in the window.
            Surface shot = CaptureWindow(display, GetNativeWindow(box).window,
                                         Rect{0, 0, r.right - r.left, r.bottom - r.top});
            drawn = shot.Valid() && shot.ColorAt(36, 36) == 0xFFD03030;
        }
        if (display) {
            XCloseDisplay(display);
        }
        if (drawn) {
            // The OK button sits centred at the bottom.
            int x = (r.left + r.right) / 2, y = r.bottom - 20 - 14;
            clicked = testwin::RunTool(
                          {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}) == 0;
        }
        if (!clicked && box) {
            PostMessage(box, wm::Close, 0, 0); // let the test end either way
        }
    });
    int32_t answer = MessageBox(0, u"\\Image\\knob.png\n[11]", u"Image not found", mb::IconError);
    user.join();
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(answer, kIdOk);
    ShutdownDisplay();
}

} // namespace
