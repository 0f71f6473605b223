// The system message box: recorded by the fake, written to stderr without a screen, and
// a drawn window with the buttons of its type answered with a click on X11.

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

// Each type offers its buttons; the fake answers as set, or with the answer that changes
// nothing when the box lacks the one set.
TEST(MessageBox, TypesOfferTheirButtons) {
    EXPECT_EQ(MessageBoxAnswers(mb::Ok | mb::IconWarning), (std::vector<int32_t>{kIdOk}));
    EXPECT_EQ(MessageBoxAnswers(mb::OkCancel), (std::vector<int32_t>{kIdOk, kIdCancel}));
    EXPECT_EQ(MessageBoxAnswers(mb::YesNo | mb::IconQuestion), (std::vector<int32_t>{kIdYes, kIdNo}));
    EXPECT_EQ(MessageBoxAnswers(mb::YesNoCancel), (std::vector<int32_t>{kIdYes, kIdNo, kIdCancel}));
    EXPECT_EQ(MessageBoxAnswers(mb::CancelTryContinue),
              (std::vector<int32_t>{kIdCancel, kIdTryAgain, kIdContinue}));
    RecordingMessageBoxes boxes;
    EXPECT_EQ(MessageBox(0, u"q", u"c", mb::YesNo), kIdNo);
    EXPECT_EQ(MessageBox(0, u"q", u"c", mb::YesNoCancel), kIdCancel);
    boxes.Answer(kIdYes);
    EXPECT_EQ(MessageBox(0, u"q", u"c", mb::YesNo), kIdYes);
    EXPECT_EQ(MessageBox(0, u"q", u"c", mb::OkCancel), kIdCancel); // no Yes there
}

TEST(MessageBox, WithoutAScreenTheBoxGoesToStderr) {
    ASSERT_NE(CurrentDisplay(), DisplayKind::X11);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(0, u"\\Image\\x.png\n[42]", u"Image not found", mb::IconError), kIdOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Image not found] \\Image\\x.png\n[42]\n");
}

// A drawn box of each type; the chosen button's answer comes back.
TEST(MessageBox, OnX11ADrawnBoxAnswersWithTheButtonClicked) {
    testwin::Xvfb xvfb;
    if (!xvfb.Start()) {
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    }
    if (testwin::RunTool({"sh", "-c", "command -v xdotool > /dev/null"}) != 0) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    ASSERT_TRUE(InitDisplay(DisplayKind::X11));
    struct Case {
        uint32_t flags;
        int button; // index from the left
        int32_t answer;
    };
    for (const Case& c :
         {Case{mb::IconError, 0, kIdOk}, Case{mb::OkCancel | mb::IconWarning, 1, kIdCancel},
          Case{mb::YesNo | mb::IconQuestion, 0, kIdYes}, Case{mb::YesNoCancel | mb::IconWarning, 1, kIdNo}}) {
        SCOPED_TRACE(c.flags);
        const int count = static_cast<int>(MessageBoxAnswers(c.flags).size());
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
                // Drawn once the icon's colour shows in the window.
                Surface shot = CaptureWindow(display, GetNativeWindow(box).window,
                                             Rect{0, 0, r.right - r.left, r.bottom - r.top});
                drawn = shot.Valid() && shot.ColorAt(36, 36) != 0xFF262626 && shot.ColorAt(36, 36) != 0;
            }
            if (display) {
                XCloseDisplay(display);
            }
            if (drawn) {
                // The buttons stand centred in a row at the bottom: 88 wide, 10 apart.
                const int row = count * 88 + (count - 1) * 10;
                const int x = r.left + (r.Width() - row) / 2 + c.button * 98 + 44, y = r.bottom - 20 - 12;
                clicked = testwin::RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y),
                                            "click", "1"}) == 0;
            }
            if (!clicked && box) {
                PostMessage(box, wm::Close, 0, 0); // let the test end either way
            }
        });
        const int32_t answer = MessageBox(0, u"Question\n[11]", u"Caption", c.flags);
        user.join();
        EXPECT_TRUE(drawn);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(answer, c.answer);
    }
    ShutdownDisplay();
}

} // namespace
