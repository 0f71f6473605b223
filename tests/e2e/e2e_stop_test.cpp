// The program ended by a stop signal, as a desktop session or a terminal ends it (its Ctrl+C,
// or its closing): it quits in order (its teardown stops the engine, the unit link and their
// threads) and reports the signal in its exit code, 128 + the signal's number. A program that
// died of the signal instead, hung in its teardown, or leaked under the sanitizers fails the
// wait.

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

TEST_F(EndToEnd, AStopSignalEndsTheProgramInOrder) {
    // At the start window, waiting for a choice: Ctrl+C in the terminal it was started from.
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(AwaitStartWindow().viewable) << "no start window";
    Step("start window");
    kill(program_.Pid(), SIGINT);
    EXPECT_EQ(program_.Wait(30000), 128 + SIGINT) << program_.Stderr();

    // Offline, editing: the terminal it was started from closed.
    ASSERT_NO_FATAL_FAILURE(StartProgram({"-splash0110"}));
    ASSERT_TRUE(AwaitMainWindow().viewable);
    kill(program_.Pid(), SIGHUP);
    EXPECT_EQ(program_.Wait(30000), 128 + SIGHUP) << program_.Stderr();

    // Connected, the engine running and the word on the connection still open: the session
    // ends.
    ASSERT_NO_FATAL_FAILURE(SeedUnit({}));
    ASSERT_NO_FATAL_FAILURE(StartUnit());
    ASSERT_NO_FATAL_FAILURE(StartProgram({"-splash1110"}));
    ASSERT_TRUE(AwaitMainWindow().viewable);
    ASSERT_TRUE(AwaitBox().viewable) << "no word on the connection";
    Step("connected");
    kill(program_.Pid(), SIGTERM);
    EXPECT_EQ(program_.Wait(30000), 128 + SIGTERM) << program_.Stderr();
    EXPECT_FALSE(Client("QUENTAHD").viewable);
    EXPECT_EQ(Unit().connections, 1);
}

// The window manager's close request (its close button) on a window.
void RequestClose(Display* display, Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XFlush(display);
}

// The close button with an edit unsaved: the save question, once however often the button is
// pressed while it shows; the question box closed by its own close button is a Cancel, after
// which the close button asks again, and No ends the program. The box once hid unanswered
// there, and the program never asked anything again, so it could not be closed that way.
TEST_F(EndToEnd, TheCloseButtonAsksOnceAndAQuestionClosedByTheWindowManagerIsACancel) {
    ASSERT_NO_FATAL_FAILURE(StartProgram({"-splash0110"}));
    const TopWindow main = AwaitMainWindow();
    ASSERT_TRUE(main.viewable);
    ASSERT_TRUE(EnterValue(FindElement("GainChannel", "LevelText1"), "-6")) << "no level box";
    Step("edited");
    RequestClose(display_, main.id);
    const TopWindow box = AwaitBox();
    ASSERT_TRUE(box.viewable) << "no save question";
    RequestClose(display_, main.id);
    Step("closed twice");
    std::this_thread::sleep_for(1s);

    RequestClose(display_, box.id);
    ASSERT_TRUE(AwaitNoBox());
    // A second save question queued behind the first would show now.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(Box().viewable) << "asked again";
    Step("box closed");

    RequestClose(display_, main.id);
    ASSERT_TRUE(AwaitBox().viewable) << "no question after one was closed by the window manager";
    ASSERT_TRUE(Answer(1, 3));
    EXPECT_EQ(program_.Wait(30000), 0) << program_.Stderr();
}

} // namespace
} // namespace e2e
