// Sorvik.so as a host loads it: entry points, an analyzer created and destroyed through them,
// and the library unloaded while its filter check would still be running.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/analyzer/fake_host.h"

namespace {

struct Library {
    void* handle = dlopen(QHD_BIN_DIR "/Sorvik.so", RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (handle)
            dlclose(handle);
    }
    template <typename T> T Get(const char* name) { return reinterpret_cast<T>(dlsym(handle, name)); }
};

} // namespace

TEST(AnalyzerLibrary, EntryPointsDescribeTheAnalyzer) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    for (const char* entry : {"GetInfoEffect", "QXZETSDefProps"}) {
        auto info = lib.Get<GetInfoEffectFn>(entry);
        ASSERT_NE(info, nullptr) << entry;
        char name[261] = {};
        uint32_t id = 0;
        EffectInfo e{};
        e.maskHigh = e.reserved = e.maskLow = -1;
        info(name, &id, &e);
        EXPECT_STREQ(name, "RTA");
        EXPECT_EQ(id, 75u);
        EXPECT_EQ(e.inputs, 1u);
        EXPECT_EQ(e.outputs, 4u);
        EXPECT_EQ(e.maskLow, 1);
        EXPECT_EQ(e.maskHigh, -1);
        EXPECT_EQ(EffectInfoMask(e), 0xFFFFFFFF00000001ull);
        EXPECT_EQ(e.keepOutputsUnready, 0);
        info(name, &id, nullptr);
    }
    EXPECT_EQ(lib.Get<void*>("PlugIn"), nullptr);
}

TEST(AnalyzerLibrary, LoadRunUnloadWithACheckRunning) {
    unsetenv("DISPLAY"); // the export must not reach a desktop clipboard from a test
    for (bool viaUnload : {true, false}) {
        Library lib;
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        auto load = lib.Get<LoadEffectFn>("LoadEffect");
        auto unload = lib.Get<UnLoadEffectFn>("UnLoadEffect");
        ASSERT_TRUE(load && unload);
        FakeHost host;
        host.sampleRate = 192000;
        QXEffect* e = load(&FakeHost::Callback, &host, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->hostContext, &host);
        int32_t code = 6;
        e->ops->SetParameter(e, 4, &code, 0); // a long check starts
        e->ops->Start(e);
        std::vector<double> x(1024, 1000.0);
        PinRecord in = host.input, out{};
        in.buffer = x.data();
        PinRecord* ins[1] = {&in};
        PinRecord* outs[4] = {&out, &out, &out, &out};
        EXPECT_EQ(e->ops->Process(e, ins, outs, nullptr), 1);
        uint8_t copy = 1;
        e->ops->SetParameter(e, 20, &copy, 0); // an export thread too
        e->ops->Stop(e);
        if (viaUnload)
            unload(e);
        else
            e->ops->Destroy(e, 1);
    }
}
