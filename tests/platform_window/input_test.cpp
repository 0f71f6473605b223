// Input routing on the headless display: buttons, capture, double clicks, wheel, leave
// tracking, keys, hot keys, focus, cursors, screens and size drags.

#include "recorder.h"

#include "platform/window/monitor.h"

#include <atomic>
#include <thread>

using namespace plat;
using namespace testwin;

#include <functional>

// Drives the headless display with made-up pointer, key, wheel and monitor events, then checks
// which window received which messages and with what parameters. Most tests create windows, pump
// to get the start-up messages out of the way and clear the log, then inject input, pump again and
// read the log through Messages. The order matters: a log cleared too early still holds creation
// or activation messages, and input not yet pumped may not show. Where a test needs a window to
// react, it installs a lambda through CurrentHandler, and an empty optional from it means the
// lambda gives no answer of its own. Time moves only where a test advances the clock.
class Input : public WindowTest {
protected:
    struct FieldAndBox {
        Hwnd top, field, box;
    };
    // A window whose field opens a box below it when clicked, by a post of its own, as a value
    // field opens its edit box; `more` sees the other messages.
    FieldAndBox FieldOpeningABox(std::function<void(Hwnd, uint32_t)> more = nullptr) {
        FieldAndBox w{};
        w.top = Top({0, 0, 300, 100});
        w.field = Child(w.top, {0, 0, 100, 50});
        w.box = Child(w.top, {0, 50, 100, 100});
        constexpr uint32_t kOpenBox = wm::User + 1;
        // The handle struct and `more` are captured by value because the handler runs long after
        // this function has returned. Anything a caller's `more` refers to must itself outlive the
        // pumping.
        CurrentHandler() = [w, more](Hwnd h, uint32_t msg, WParam, LParam) -> std::optional<LResult> {
            // The focus moves in two steps, the button release posting kOpenBox and that message
            // setting the focus, so at least one more trip through the queue lies between click
            // and focus. These two messages never reach `more`.
            if (h == w.field && msg == wm::LButtonUp)
                PostMessage(w.top, kOpenBox, 0, 0);
            else if (h == w.top && msg == kOpenBox)
                SetFocus(w.box);
            else if (more)
                more(h, msg);
            return std::nullopt;
        };
        return w;
    }
};

namespace {
// Reads both halves as signed values, so a point left of or above the origin comes back negative,
// as the capture test needs for (-20, 150).
Point At(const Record& r) {
    return Point{GetXLParam(r.l), GetYLParam(r.l)};
}
} // namespace

TEST_F(Input, PressAndReleaseArriveInClientCoordinatesWithButtonFlags) {
    Hwnd top = Top({100, 100, 500, 400});
    Hwnd child = Child(top, {50, 50, 150, 150});
    headless::Pump();
    ClearLog();
    // Shift goes down before the click and up after it, so both button messages must carry
    // mk::Shift.
    headless::Key(vk::Shift, true);
    // The child's corner is at 100 + 50 = 150 on both axes of the screen, so the click at (160,
    // 170) must arrive as client point (10, 20).
    headless::Click(1, 160, 170);
    headless::Key(vk::Shift, false);
    headless::Pump();
    auto got = Messages(0, {wm::LButtonDown, wm::LButtonUp});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, child);
    EXPECT_EQ(At(got[0]), (Point{10, 20}));
    EXPECT_EQ(got[0].w, mk::LButton | mk::Shift);
    EXPECT_EQ(got[1].msg, static_cast<uint32_t>(wm::LButtonUp));
    EXPECT_EQ(got[1].w, mk::Shift) << "the released button is no longer in the flags";

    ClearLog();
    // The point (110, 110) is inside the top window but short of the child, which starts at 150,
    // so the parent gets this click itself.
    headless::Click(3, 110, 110);
    headless::Pump();
    EXPECT_EQ(Codes(Messages(top, {wm::RButtonDown, wm::RButtonUp})),
              (std::vector<uint32_t>{wm::RButtonDown, wm::RButtonUp}));
}

TEST_F(Input, DisabledAndHiddenWindowsGetNoPointerInput) {
    Hwnd top = Top({0, 0, 100, 100});
    Hwnd child = Child(top, {0, 0, 50, 50});
    headless::Pump();
    EnableWindow(child, false);
    ClearLog();
    headless::Click(1, 10, 10);
    headless::Pump();
    EXPECT_TRUE(Messages(child, {wm::LButtonDown}).empty());
    EXPECT_EQ(Messages(top, {wm::LButtonDown}).size(), 1u)
        << "a disabled child passes the click to its parent";
    // Looking up a child by point still finds the disabled one; only the routing of input skips
    // it.
    EXPECT_EQ(ChildWindowFromPoint(top, Point{10, 10}), child);

    EnableWindow(top, false);
    ClearLog();
    // The first click meets a window that is shown but disabled.
    headless::Click(1, 10, 10);
    ShowWindow(top, sw::Hide);
    // Enabled again while hidden, so that for the second click being hidden is the only reason
    // left to receive nothing.
    EnableWindow(top, true);
    headless::Click(1, 10, 10);
    headless::Pump();
    EXPECT_TRUE(Messages(top, {wm::LButtonDown, wm::LButtonUp}).empty());
}

TEST_F(Input, CaptureRoutesMovesOutsideTheWindowToIt) {
    Hwnd a = Top({0, 0, 100, 100});
    Hwnd b = Top({200, 0, 300, 100});
    headless::Pump();
    // SetCapture returns the previous holder, and 0 means there was none.
    EXPECT_EQ(SetCapture(a), 0u);
    EXPECT_EQ(GetCapture(), a);
    ClearLog();
    // The first point lies over b and the second over neither window. Since a has its corner at
    // (0, 0), its client coordinates equal the screen ones here.
    headless::MoveMouse(250, 50);
    headless::MoveMouse(-20, 150);
    headless::ReleaseButton(1, 250, 50);
    headless::Pump();
    auto got = Messages(0, {wm::MouseMove, wm::LButtonUp});
    ASSERT_EQ(got.size(), 3u);
    for (const Record& r : got)
        EXPECT_EQ(r.hwnd, a);
    EXPECT_EQ(At(got[0]), (Point{250, 50}));
    EXPECT_EQ(At(got[1]), (Point{-20, 150})) << "negative client coordinates survive the packing";

    ReleaseCapture();
    // The log is read without pumping after ReleaseCapture, so the notice must have reached a's
    // procedure by the time that call returns.
    EXPECT_EQ(Messages(a, {wm::CaptureChanged}).size(), 1u);
    ClearLog();
    // The same point as the first captured move now goes to b, which shows that the capture alone
    // had diverted it.
    headless::MoveMouse(250, 50);
    headless::Pump();
    EXPECT_EQ(Messages(b, {wm::MouseMove}).size(), 1u);
    EXPECT_TRUE(Messages(a, {wm::MouseMove}).empty());
}

TEST_F(Input, DoubleClicksOnlyForClassesThatAskWithinTimeAndDistance) {
    Hwnd dbl = Top({0, 0, 100, 100});
    Hwnd plain = Top({200, 0, 300, 100}, kPlainClass);
    headless::Pump();
    ClearLog();

    headless::Click(1, 10, 10);
    // A gap of 200 ms and one pixel on each axis is still within the limits, so the second click
    // becomes LButtonDblClk in place of LButtonDown.
    headless::AdvanceClock(200);
    headless::Click(1, 11, 11);
    headless::AdvanceClock(100);
    headless::Click(1, 11, 11); // a third click starts a new pair
    headless::Pump();
    EXPECT_EQ(Codes(Messages(dbl, {wm::LButtonDown, wm::LButtonDblClk})),
              (std::vector<uint32_t>{wm::LButtonDown, wm::LButtonDblClk, wm::LButtonDown}));

    // Each case breaks just one limit: 600 ms at the same spot, or 5 pixels away after only 100
    // ms.
    struct Case {
        const char* what;
        uint32_t gapMs;
        int32_t dx;
    };
    for (Case c : {Case{"too slow", 600, 0}, Case{"too far", 100, 5}}) {
        // A gap of 600 ms is already too long, so 1000 ms cuts off earlier clicks and the first
        // click of the case cannot pair with one of them.
        headless::AdvanceClock(1000);
        ClearLog();
        headless::Click(1, 50, 50);
        headless::AdvanceClock(c.gapMs);
        headless::Click(1, 50 + c.dx, 50);
        headless::Pump();
        EXPECT_TRUE(Messages(dbl, {wm::LButtonDblClk}).empty()) << c.what;
    }

    ClearLog();
    // Both clicks fall on the same spot with no time between them, so only the window class can be
    // the reason why no double click comes.
    headless::Click(1, 210, 10);
    headless::Click(1, 210, 10);
    headless::Pump();
    EXPECT_EQ(Codes(Messages(plain, {wm::LButtonDown, wm::LButtonDblClk})),
              (std::vector<uint32_t>{wm::LButtonDown, wm::LButtonDown}));
}

// A window that took the pointer or the activation between two quick clicks (a menu opened
// by the first and closed with a key) ends the pair: the second is a click of its own, not a
// double click that a plain button would drop. The pair's own capture keeps it.
TEST_F(Input, AnotherWindowTakingThePointerOrActivationBetweenClicksEndsThePair) {
    Hwnd a = Top({0, 0, 100, 100});
    Hwnd menu = Top({200, 0, 300, 100});
    headless::Pump();
    // `between` runs after the first click has been handled, and `second` is the message the next
    // click must produce.
    struct Case {
        const char* what;
        std::function<void()> between;
        uint32_t second;
    };
    const Case cases[] = {
        {"the clicked window's own capture",
         [&] {
             SetCapture(a);
             ReleaseCapture();
         },
         wm::LButtonDblClk},
        {"another window's capture",
         [&] {
             // The capture is given back before the second click, which would otherwise go to
             // `menu` and not to a at all. What ends the pair is that the capture was held in the
             // meantime.
             SetCapture(menu);
             ReleaseCapture();
         },
         wm::LButtonDown},
        {"another window active",
         [&] {
             // The activation returns to a, so both windows are as before when the second click
             // comes, and a comparison of the state at the two clicks alone would miss the change.
             SetActiveWindow(menu);
             SetActiveWindow(a);
         },
         wm::LButtonDown},
    };
    for (const Case& c : cases) {
        headless::AdvanceClock(1000);
        headless::Click(1, 10, 10);
        // Pumping here lets the first click be handled completely before the step in between is
        // taken.
        headless::Pump();
        c.between();
        headless::AdvanceClock(100);
        // Clearing after the first click leaves just the press message of the second one to
        // compare.
        ClearLog();
        headless::Click(1, 10, 10);
        headless::Pump();
        EXPECT_EQ(Codes(Messages(a, {wm::LButtonDown, wm::LButtonDblClk})), (std::vector<uint32_t>{c.second}))
            << c.what;
    }
}

TEST_F(Input, WheelCarriesDeltaFlagsAndScreenCoordinates) {
    Hwnd top = Top({100, 100, 300, 300});
    headless::Pump();
    ClearLog();
    headless::Key(vk::Control, true);
    // The window starts at (100, 100), so client coordinates would read (50, 60) where the test
    // expects the screen point (150, 160). The signed delta sits in the high word of wParam and
    // the key flags in the low word.
    headless::Wheel(-120, 150, 160);
    headless::Key(vk::Control, false);
    // A turn of 240 must stay one message with the full delta, not become two of 120; the count of
    // two messages in all checks this.
    headless::Wheel(240, 150, 160);
    headless::Pump();
    auto got = Messages(top, {wm::MouseWheel});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(GetWheelDelta(got[0].w), -120);
    EXPECT_EQ(LoWord(got[0].w), mk::Control);
    EXPECT_EQ(At(got[0]), (Point{150, 160})) << "screen, not client, coordinates";
    EXPECT_EQ(GetWheelDelta(got[1].w), 240);
}

TEST_F(Input, LeaveTrackingReportsOnceWhenThePointerLeaves) {
    Hwnd a = Top({0, 0, 100, 100});
    // A neighbour that starts where a ends, so the pointer leaves a for another window rather than
    // for empty screen.
    Top({100, 0, 200, 100});
    headless::MoveMouse(50, 50);
    headless::Pump();
    ClearLog();
    EXPECT_TRUE(TrackMouseEvent(a, tme::Leave));
    // A move that stays inside must not use up the request.
    headless::MoveMouse(60, 50);
    headless::MoveMouse(150, 50);
    // A second move outside shows that one request gives one report, however long the pointer
    // stays away.
    headless::MoveMouse(160, 50);
    headless::Pump();
    EXPECT_EQ(Messages(a, {wm::MouseLeave}).size(), 1u);

    ClearLog();
    TrackMouseEvent(a, tme::Leave);
    headless::Pump();
    EXPECT_EQ(Messages(a, {wm::MouseLeave}).size(), 1u) << "asked while outside: due at once";

    headless::MoveMouse(50, 50);
    TrackMouseEvent(a, tme::Leave);
    // Cancel withdraws the request made just before, so the same move out of the window now
    // reports nothing.
    TrackMouseEvent(a, tme::Leave | tme::Cancel);
    ClearLog();
    headless::MoveMouse(150, 50);
    headless::Pump();
    EXPECT_TRUE(Messages(a, {wm::MouseLeave}).empty());
}

TEST_F(Input, KeysGoToTheFocusWindowWithVirtualKeyAndCharacter) {
    Hwnd top = Top({0, 0, 100, 100});
    Hwnd child = Child(top, {0, 0, 50, 50});
    headless::Pump();
    SetFocus(child);
    ClearLog();
    // The key code 'A' and the character 'a' travel apart: KeyDown and KeyUp carry the code, and
    // Char between them carries the character.
    headless::TypeKey('A', U'a');
    headless::TypeKey(vk::Return, U'\r');
    // The arrow key is given no character, so it must produce KeyDown and KeyUp with no Char
    // between them.
    headless::Key(vk::Left, true);
    // The high bit of the state means the key is down. It is read before any pump, so it follows
    // the injected key and does not wait for the message.
    EXPECT_EQ(GetKeyState(vk::Left) & 0x8000, 0x8000);
    headless::Key(vk::Left, false);
    EXPECT_EQ(GetKeyState(vk::Left), 0);
    headless::Pump();
    auto got = Messages(0, {wm::KeyDown, wm::KeyUp, wm::Char});
    std::vector<std::pair<uint32_t, WParam>> seq;
    for (const Record& r : got) {
        EXPECT_EQ(r.hwnd, child);
        seq.emplace_back(r.msg, r.w);
    }
    std::vector<std::pair<uint32_t, WParam>> want{
        {wm::KeyDown, 'A'}, {wm::Char, 'a'},         {wm::KeyUp, 'A'},        {wm::KeyDown, vk::Return},
        {wm::Char, '\r'},   {wm::KeyUp, vk::Return}, {wm::KeyDown, vk::Left}, {wm::KeyUp, vk::Left}};
    EXPECT_EQ(seq, want);
    // Entry 2 is the KeyUp of 'A'. Bits 30 and 31 of lParam are the previous state and the
    // transition, and both are set on a release.
    EXPECT_EQ(got[2].l >> 30 & 3, 3) << "key-up flags in lParam";
}

// A click that opens an edit box moves the focus there only when its handler runs, which
// can come after keys typed at once behind the click have arrived (a busy program, or one
// that opens the box by a post of its own). The keys wait for the click and everything it
// posted, then go to the focus it left; input after them keeps its order.
TEST_F(Input, KeysTypedRightAfterAClickGoWhereTheClickPutTheFocus) {
    // Captured by reference because the window can only be made once `top` exists. Until then the
    // value is 0, which matches no window's messages.
    Hwnd other = 0;
    const auto [top, field, box] = FieldOpeningABox([&](Hwnd h, uint32_t msg) {
        if (h == other && msg == wm::LButtonDown)
            SetFocus(other);
    });
    other = Child(top, {200, 0, 300, 50});
    headless::Pump();
    // Focus starts on the top window, so a key sent out too early would be logged there and fail
    // the check below.
    SetFocus(top);
    ClearLog();
    // The point lies in the field, whose release handler only posts the request to open the box.
    // Everything injected below is in place before that request is handled.
    headless::Click(1, 50, 25);
    headless::TypeKey('5', U'5');
    headless::TypeKey(vk::Return, U'\r');
    // A click elsewhere right behind the keys takes the focus only after them.
    headless::Click(1, 250, 25);
    headless::TypeKey('7', U'7');
    headless::Pump();
    std::vector<std::pair<Hwnd, WParam>> chars;
    for (const Record& r : Messages(0, {wm::Char}))
        chars.emplace_back(r.hwnd, r.w);
    // The first two characters go to the box, and '7' goes to the window the second click focused,
    // so neither the keys nor the later click overtook each other.
    EXPECT_EQ(chars, (std::vector<std::pair<Hwnd, WParam>>{{box, '5'}, {box, '\r'}, {other, '7'}}));
    EXPECT_TRUE(Messages(top, {wm::KeyDown, wm::Char}).empty())
        << "a key went to the focus of before the click";
    EXPECT_EQ(GetFocus(), other);

    // With no click under way a key goes out as it comes.
    headless::TypeKey('8', U'8');
    Msg queued{};
    // There is no pump between typing and peeking, so the character must already be queued for the
    // focus window. NoRemove leaves it there.
    EXPECT_TRUE(PeekMessage(&queued, other, wm::Char, wm::Char, pm::NoRemove));
    EXPECT_EQ(queued.wParam, WParam{'8'});
}

// A window manager that grabs the button to activate a window passes the click on only after
// the keys typed behind it, which go straight to the window with the focus: they show the
// button down though no press came. They wait for that click and go where it put the focus.
// A button held down elsewhere (the manager's frame) holds them only until it is up again.
TEST_F(Input, KeysThatOvertookTheirClickWaitForIt) {
    const auto [top, field, box] = FieldOpeningABox();
    headless::Pump();
    SetFocus(top);
    ClearLog();
    auto chars = [&] {
        std::vector<std::pair<Hwnd, WParam>> out;
        for (const Record& r : Messages(0, {wm::Char}))
            out.emplace_back(r.hwnd, r.w);
        return out;
    };
    // The last argument is the button state the key itself reports. It claims the left button is
    // down although no press has been injected, which marks the key as having overtaken its click.
    headless::TypeKey('5', U'5', mk::LButton);
    headless::TypeKey(vk::Return, U'\r', mk::LButton);
    headless::Pump();
    EXPECT_TRUE(chars().empty()) << "the keys went out before their click";
    // This is the late click. Once it and the post it causes are done, the held keys go to the
    // box, followed by '6'.
    headless::Click(1, 50, 25);
    headless::TypeKey('6', U'6');
    headless::Pump();
    EXPECT_EQ(chars(), (std::vector<std::pair<Hwnd, WParam>>{{box, '5'}, {box, '\r'}, {box, '6'}}));
    EXPECT_TRUE(Messages(top, {wm::KeyDown, wm::Char}).empty())
        << "a key went to the focus of before the click";

    ClearLog();
    // Again the key reports a button that is down, but this time no click follows, so it stays
    // held through the pump.
    headless::TypeKey('7', U'7', mk::LButton);
    headless::Pump();
    EXPECT_TRUE(chars().empty());
    // This key reports no button, which shows that the button is up again. It lets '7' go first
    // and then follows it, so the typing order is kept.
    headless::TypeKey('8', U'8');
    headless::Pump();
    EXPECT_EQ(chars(), (std::vector<std::pair<Hwnd, WParam>>{{box, '7'}, {box, '8'}}));
}

TEST_F(Input, HotKeyReplacesTheKeyMessageOnlyWithExactModifiers) {
    Hwnd main = Top({0, 0, 100, 100});
    headless::Pump();
    SetFocus(main);
    ASSERT_TRUE(RegisterHotKey(main, 0xC110, mod::Control | mod::Shift, 'B'));
    // The clash is about the key combination, so a different id does not help.
    EXPECT_FALSE(RegisterHotKey(main, 0xC111, mod::Control | mod::Shift, 'B')) << "the combination is taken";
    ClearLog();
    headless::Key(vk::Control, true);
    headless::Key(vk::Shift, true);
    // With Control and Shift both down this press matches exactly and must come as HotKey instead
    // of KeyDown.
    headless::TypeKey('B');
    headless::Key(vk::Shift, false);
    headless::TypeKey('B'); // Ctrl+B alone is an ordinary key
    headless::Key(vk::Control, false);
    headless::Pump();
    auto hot = Messages(main, {wm::HotKey});
    ASSERT_EQ(hot.size(), 1u);
    EXPECT_EQ(hot[0].w, 0xC110u);
    // The low word of lParam holds the modifiers and the high word the key.
    EXPECT_EQ(LoWord(static_cast<uint64_t>(hot[0].l)), mod::Control | mod::Shift);
    EXPECT_EQ(HiWord(static_cast<uint64_t>(hot[0].l)), 'B');
    auto downs = Messages(main, {wm::KeyDown});
    // Of the two presses of 'B' only the one without Shift counts. The filter on 'B' is needed
    // because the modifier keys may log a KeyDown of their own.
    EXPECT_EQ(std::count_if(downs.begin(), downs.end(), [](const Record& r) { return r.w == 'B'; }), 1);

    EXPECT_TRUE(UnregisterHotKey(main, 0xC110));
    EXPECT_FALSE(UnregisterHotKey(main, 0xC110));
}

TEST_F(Input, FocusChangesTellBothWindowsAndClicksActivate) {
    Hwnd a = Top({0, 0, 100, 100});
    Hwnd b = Top({200, 0, 300, 100});
    Hwnd bChild = Child(b, {0, 0, 10, 10});
    headless::Pump();
    SetFocus(a);
    ClearLog();
    EXPECT_EQ(SetFocus(bChild), a);
    EXPECT_EQ(GetFocus(), bChild);
    EXPECT_EQ(GetActiveWindow(), b) << "focusing a child activates its top-level window";
    // No pump follows SetFocus, so both notices must have been delivered before it returned. Each
    // names the other window: KillFocus the one that gains the focus, SetFocus the one that lost
    // it.
    auto kill = Messages(a, {wm::KillFocus});
    ASSERT_EQ(kill.size(), 1u);
    EXPECT_EQ(kill[0].w, bChild);
    auto set = Messages(bChild, {wm::SetFocus});
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].w, a);

    ClearLog();
    headless::Click(1, 50, 50);
    headless::Pump();
    EXPECT_EQ(GetActiveWindow(), a);
    auto act = Messages(a, {wm::Activate});
    ASSERT_EQ(act.size(), 1u);
    // A low word of 1 means the window became active, also when a click caused it; 0 would mean it
    // was deactivated.
    EXPECT_EQ(LoWord(act[0].w), 1u);
}

TEST_F(Input, CursorsFollowTheClassUntilSetAndCustomCursorsAreChecked) {
    Top({0, 0, 100, 100});
    Top({200, 0, 300, 100}, kPlainClass);
    // The shown cursor is checked straight after the move, without a pump, and changes with the
    // class of the window under the pointer.
    headless::MoveMouse(50, 50);
    EXPECT_EQ(headless::ShownCursor(), LoadCursor(idc::Arrow));
    headless::MoveMouse(250, 50);
    EXPECT_EQ(headless::ShownCursor(), LoadCursor(idc::Hand));
    Hcursor wait = LoadCursor(idc::Wait);
    // SetCursor hands back the cursor it replaces, here the one the class had supplied.
    EXPECT_EQ(SetCursor(wait), LoadCursor(idc::Hand));
    EXPECT_EQ(headless::ShownCursor(), wait);
    EXPECT_EQ(LoadCursor(12345), 0u);

    std::vector<uint32_t> pixels(16 * 16, 0xFF000000u);
    Hcursor custom = CreateCursor(16, 16, 8, 8, pixels.data());
    EXPECT_NE(custom, 0u);
    // Valid hot spots run from 0 to 15 in a cursor 16 pixels wide, so 16 is the first one refused.
    EXPECT_EQ(CreateCursor(16, 16, 16, 0, pixels.data()), 0u) << "hot spot outside";
    EXPECT_EQ(CreateCursor(0, 16, 0, 0, pixels.data()), 0u);
    EXPECT_TRUE(DestroyCursor(custom));
    // The first call used up the handle, so a second one has nothing to destroy.
    EXPECT_FALSE(DestroyCursor(custom));
}

TEST_F(Input, ScreensGiveWorkAreasNearestMonitorsAndVirtualScreen) {
    // The primary screen is deliberately second in the list and starts above the other, so the
    // virtual screen begins at y = -200. Its width is 4480 and its height 1240 + 200 = 1440.
    headless::SetMonitors({MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, false},
                           MonitorInfo{{1920, -200, 4480, 1240}, {1920, -200, 4480, 1200}, true}});
    EXPECT_EQ(GetSystemMetrics(sm::CMonitors), 2);
    EXPECT_EQ(GetSystemMetrics(sm::CxScreen), 2560) << "the primary screen comes first";
    EXPECT_EQ(GetSystemMetrics(sm::XVirtualScreen), 0);
    EXPECT_EQ(GetSystemMetrics(sm::YVirtualScreen), -200);
    EXPECT_EQ(GetSystemMetrics(sm::CxVirtualScreen), 4480);
    EXPECT_EQ(GetSystemMetrics(sm::CyVirtualScreen), 1440);

    MonitorInfo mi;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(Point{100, 100}, monitorFlag::DefaultToNull), &mi));
    EXPECT_EQ(mi.work, (Rect{0, 0, 1920, 1040}));
    EXPECT_EQ(MonitorFromPoint(Point{-50, 5000}, monitorFlag::DefaultToNull), 0u);
    // The point is 520 pixels to the right of the second screen, so DefaultToNearest picks that
    // one.
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(Point{5000, 0}, monitorFlag::DefaultToNearest), &mi));
    EXPECT_TRUE(mi.primary);
    // Of the 600 pixels of width, 120 lie on the first screen and 480 on the second, so the larger
    // share decides.
    ASSERT_TRUE(GetMonitorInfo(MonitorFromRect(Rect{1800, 0, 2400, 100}, monitorFlag::DefaultToNull), &mi));
    EXPECT_TRUE(mi.primary) << "most of the rectangle lies on the second screen";
    EXPECT_FALSE(GetMonitorInfo(0, &mi));
    // With two screens set, handle 3 names none of them and is refused just as 0 is.
    EXPECT_FALSE(GetMonitorInfo(3, &mi));
}

TEST_F(Input, MaximiseFillsTheWorkAreaThroughMinMaxInfoAndRestoreReturns) {
    Hwnd h = Top({100, 100, 1120, 700});
    CurrentHandler() = [&](Hwnd, uint32_t msg, WParam, LParam l) -> std::optional<LResult> {
        // The structure arrives already filled in, so the handler can adjust it. Taking 40 from
        // the height of 1040 gives the 1000 checked below.
        if (msg == wm::GetMinMaxInfo)
            reinterpret_cast<MinMaxInfo*>(l)->maxSize.y -= 40; // the handler may shrink it
        return std::nullopt;
    };
    ClearLog();
    ShowWindow(h, sw::ShowMaximized);
    EXPECT_TRUE(IsZoomed(h));
    Rect r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (Rect{0, 0, 1920, 1000}));
    auto sizes = Messages(h, {wm::Size});
    // More than one Size may have been logged on the way, so only the last is required to say
    // Maximized.
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().w, sizeType::Maximized);
    ShowWindow(h, sw::Restore);
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (Rect{100, 100, 1120, 700}));
    EXPECT_FALSE(IsZoomed(h));
}

TEST_F(Input, SizeDragRunsEnterSizingSizeExitAndHonoursTheHandler) {
    Hwnd h = Top({0, 0, 1000, 600});
    CurrentHandler() = [&](Hwnd, uint32_t msg, WParam, LParam l) -> std::optional<LResult> {
        if (msg == wm::GetMinMaxInfo) {
            reinterpret_cast<MinMaxInfo*>(l)->minTrackSize = Point{720, 437};
            return 0;
        }
        if (msg == wm::Sizing) { // keep 5:3 from the width
            // lParam points at the proposed rectangle, and changing it in place is how the handler
            // steers the drag.
            auto* r = reinterpret_cast<Rect*>(l);
            // Multiplying before dividing keeps the integer result right: 1200 * 3 / 5 = 720 for
            // the first step.
            r->bottom = r->top + r->Width() * 3 / 5;
            return 1;
        }
        return std::nullopt;
    };
    ClearLog();
    headless::BeginSizeDrag(h);
    headless::SizeDragTo(h, wmsz::Right, Rect{0, 0, 1200, 600});
    // The proposal is 600 wide and the minimum is 720. As the left edge is being dragged, the
    // right edge stays at 1200 and the left one moves back to 1200 - 720 = 480.
    headless::SizeDragTo(h, wmsz::Left, Rect{600, 0, 1200, 720}); // below the minimum width
    headless::EndSizeDrag(h);
    EXPECT_EQ(Codes(Messages(h, {wm::EnterSizeMove, wm::Sizing, wm::Size, wm::ExitSizeMove})),
              (std::vector<uint32_t>{wm::EnterSizeMove, wm::Sizing, wm::Size, wm::Sizing, wm::Size,
                                     wm::ExitSizeMove}));
    auto sizing = Messages(h, {wm::Sizing});
    EXPECT_EQ(sizing[0].w, wmsz::Right);
    Rect r;
    GetWindowRect(h, &r);
    // The height is 720 * 3 / 5 = 432, below the minimum of 437. So the minimum is applied before
    // the handler sees the rectangle, and the handler's answer is not raised to it afterwards.
    EXPECT_EQ(r, (Rect{480, 0, 1200, 432})) << "minimum width kept at the dragged edge, then the aspect";
}

TEST_F(Input, MonitorWorkRectFollowsTheWindowOrGivesTheVirtualScreen) {
    // The second work area starts 30 pixels down, which tells it apart from the full screen and
    // makes its height 1200 - 30 = 1170.
    headless::SetMonitors({MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true},
                           MonitorInfo{{1920, 0, 3840, 1200}, {1920, 30, 3840, 1200}, false}});
    Hwnd onSecond = Top({2000, 100, 2400, 400});
    Hwnd offScreen = Top({-5000, -5000, -4000, -4000});
    Rect r;
    struct Case {
        const char* what;
        Hwnd window;
        Rect want;
    };
    // With no window, an unknown handle or a window off every screen the answer is the primary
    // work area; only kVirtualScreen asks for the union of both screens.
    for (Case c :
         {Case{"second monitor", onSecond, {1920, 30, 3840, 1200}},
          Case{"virtual screen", kVirtualScreen, {0, 0, 3840, 1200}},
          Case{"no window", 0, {0, 0, 1920, 1040}}, Case{"off every screen", offScreen, {0, 0, 1920, 1040}},
          Case{"destroyed window", 0x7FFFFFF0u, {0, 0, 1920, 1040}}}) {
        // The function returns the pointer it was given, so the call can be used directly as an
        // argument.
        EXPECT_EQ(GetMonitorWorkRect(&r, c.window), &r) << c.what;
        EXPECT_EQ(r, c.want) << c.what;
    }
    WorkSize s = GetMonitorWorkSize(onSecond);
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.height, 1170);
}

TEST_F(Input, ActivatingAWindowOfABusyThreadDoesNotWaitForIt) {
    Hwnd main = Top({0, 0, 100, 100});
    headless::Pump();
    ASSERT_EQ(GetActiveWindow(), main);
    ClearLog();
    Event created(true), release(true);
    std::atomic<Hwnd> other{0};
    std::thread t([&] {
        // Showing a top-level window activates it, which deactivates the main window of a
        // thread that is busy waiting for this one.
        other = CreateWindowEx(0, kClass, "frame", ws::Visible, 200, 0, 100, 100, 0, 0, nullptr);
        created.Set();
        // Keeps the new window alive until the main thread has read the active window; the limit
        // stops a failed test from hanging here.
        release.Wait(5000);
        DestroyWindow(other);
    });
    // This thread blocks here without handling messages. If the other thread sent the deactivation
    // and waited for the answer, creation could not finish and the wait would run out after 2 s.
    bool notBlocked = created.Wait(2000);
    Hwnd active = GetActiveWindow();
    // Only now does the main window get its deactivation, which had been waiting in the queue.
    headless::Pump();
    release.Set();
    // Joined before the ASSERT further down, since an early return with the thread still joinable
    // would end the program.
    t.join();
    EXPECT_TRUE(notBlocked) << "the other thread blocked on this one";
    EXPECT_EQ(active, other.load());
    auto act = Messages(main, {wm::Activate});
    ASSERT_EQ(act.size(), 1u);
    EXPECT_EQ(LoWord(act[0].w), 0u) << "the deactivation arrived by post";
}
