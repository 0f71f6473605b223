// The deliverable Plexor.so loaded into a running station, driven through the engine's client
// functions, bound to the fake streamer module.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "tests/support/station_fixture.h"
#include "tests/support/testeffect.h"
#include "zema/zemadll.h"
#include "zema/zemoduleutility.h"
#include "zema/zeregistry.h"

namespace {

// Runs one effect node between the capture and output channels of a fake streamer inside a real
// station, using the engine's client calls. The streamer is bound before the node is added, the
// pins are connected before streaming starts, and frames are then ticked one at a time so that the
// output can be predicted. Notifications arrive through window messages, which PumpUntil
// dispatches until its condition holds or the time runs out. Streaming stops before the node and
// then the manager are removed.
bool PumpUntil(const std::function<bool()>& done, int ms = 2000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // The deadline is looked at only after the condition has failed, so the condition is
        // tested at least once, even with a limit of 0.
        if (std::chrono::steady_clock::now() > end)
            return false;
        plat::Msg msg;
        while (plat::PeekMessage(&msg))
            plat::DispatchMessage(&msg);
        plat::Sleep(1);
    }
    return true;
}

class StationTest : public StationFixture {
protected:
    StationTest() : StationFixture("ZEMA.PLEXOR.TEST.") {}
};

TEST_F(StationTest, GraphManagerRunsAGraphInsideTheStation) {
    ZeModuleId gm = ZEMa_AddZeModule(ctx, Wide(PLEXOR_SO_PATH).c_str(), 0, 0, 0, 0, nullptr);
    ASSERT_NE(gm.module, 0u);
    ZeModuleId streamer = ZEMa_AddZeModule(ctx, Wide(FAKE_STREAMER_PATH).c_str(), 0, 0, 0, 0, nullptr);
    ASSERT_NE(streamer.module, 0u);
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so the functions fetched
    // from it act on the same copy the station uses. The handle holds a reference, which dlclose
    // gives back at the end.
    void* fake = dlopen(FAKE_STREAMER_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(fake, nullptr);

    // Bound first, so that the node's audio pins take the streamer's frame size.
    ASSERT_EQ(ZEMa_AddZarazToStreamer(ctx, gm, streamer, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_GetFrameSize_ByZaraz(ctx, gm, 1, 0, 0), 256.0);

    // A node by the file name alone, found in the program folder.
    std::string file = TEST_EFFECT_PATH;
    // Keeps what follows the last slash, so "/a/b/fx.so" becomes "fx.so".
    file = file.substr(file.rfind('/') + 1);
    ZetsId node = ZEMa_AddZets(ctx, Wide(file).c_str(), gm, 0, nullptr);
    ASSERT_EQ(node.zets, 1u);
    EXPECT_TRUE(SameModule(node.manager, gm));
    void* list = nullptr;
    EXPECT_EQ(ZEMa_GetZetsList(ctx, gm, &list, 0, 0, nullptr), 1u);
    ZEMa_ReleaseData(list);
    ZetsInfoOut info{};
    EXPECT_EQ(ZEMa_GetZetsInfo(ctx, node, &info, 0xFFFFFF, 0, nullptr), 15u);
    ASSERT_NE(info.name, nullptr);
    EXPECT_EQ(std::u16string(info.name), u"TFX");
    EXPECT_EQ(info.inputs, 1u);
    // Path and name are separate allocations that the caller has to release one by one.
    ZEMa_ReleaseData(info.path);
    ZEMa_ReleaseData(info.name);

    // Parameters through the engine, with and without the direct and lock flags.
    double gain = 4.0;
    EXPECT_EQ(ZEMa_SetZetsParameter(ctx, node, 1, &gain, 8, 0, 1, 0, nullptr), 1u);
    double got = 0;
    uint32_t size = 8;
    EXPECT_EQ(ZEMa_GetZetsParameter(ctx, node, 1, &got, &size, 0, 0, 1, 0, nullptr), 1u);
    EXPECT_EQ(got, 4.0);
    double bands[4] = {};
    // The size is passed by pointer and still holds the value for a single double, so it is set to
    // the 32 bytes of four doubles before the next call.
    size = sizeof bands;
    ZEMa_GetZetsParameter(ctx, node, 50, bands, &size, 0, 1, 1, 0, nullptr);
    // The effect answers id 50 with 1.5, 2.5, 3.5 and 4.5, so index 2 holds 3.5.
    EXPECT_EQ(bands[2], 3.5);

    // Connected through to the streamer and started by the graph manager.
    ConnectionHandle in = ZEMa_ConnectZetsPinToStreamerIO(ctx, 0, node, 0, 1, 1, 0, nullptr);
    ConnectionHandle out = ZEMa_ConnectZetsPinToStreamerIO(ctx, 1, node, 0, 0, 1, 0, nullptr);
    EXPECT_EQ(in.connectionId, 1u);
    EXPECT_EQ(out.connectionId, 2u);
    EXPECT_TRUE(SameModule(in.module, gm));
    // Registered before the start, since the event it waits for is raised by the start itself.
    ASSERT_EQ(ZEMa_AddZeModuleNotification(ctx, gm, NTF_STREAMING_STARTED, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_StartStopStreaming(ctx, 1, gm, 1, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_IsStreaming(ctx, streamer, 0, nullptr), 1u);
    auto tick = Export<int32_t (*)()>(fake, "FakeStreamerTick");
    auto wait = Export<int (*)(int, int)>(fake, "FakeStreamerWaitFrames");
    auto output = Export<double (*)(uint32_t, int)>(fake, "FakeStreamerOutput");
    for (int f = 1; f <= 3; ++f) {
        tick();
        // Waiting for frame f before the next tick keeps frames from overlapping, so outputs and
        // the call count can be compared exactly.
        ASSERT_TRUE(wait(f, 2000));
    }
    EXPECT_EQ(output(0, 0), 102.0); // capture channel 1 of frame 1, plus one
    // Index 2 is the third frame: the captured 301 plus the one that the effect adds.
    EXPECT_EQ(output(0, 2), 302.0);
    ASSERT_TRUE(PumpUntil([] { return !HostNotifications().empty(); }));
    EXPECT_EQ(HostNotifications()[0].code, NTF_STREAMING_STARTED);
    EXPECT_EQ(HostNotifications()[0].record.size(), 88u);
    EXPECT_EQ(ZEMa_StartStopStreaming(ctx, 0, gm, 1, 0, nullptr), 1u);
    EXPECT_EQ(State(1)->processCalls, 3);

    EXPECT_EQ(ZEMa_RemoveZets(ctx, node, 0, nullptr), 1u);
    // The state record is kept apart from the effect object, so it can still be read after the
    // node is gone.
    EXPECT_EQ(State(1)->destroyed, 1);
    EXPECT_EQ(ZEMa_RemoveZeModule(ctx, &gm, 0, nullptr), 1u);
    dlclose(fake);
}

} // namespace
