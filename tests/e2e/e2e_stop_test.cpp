// The program ended by a stop signal, as a desktop session or a terminal ends it: it quits in
// order (its teardown stops the engine, the unit link and their threads) and reports the
// signal in its exit code, 128 + the signal's number. A program that died of the signal
// instead, hung in its teardown, or leaked under the sanitizers fails the wait.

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

} // namespace
} // namespace e2e
