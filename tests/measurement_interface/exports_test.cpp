// The built TarvisComm.so: its entry points by plain name, and their results with no
// driver and no interface, as the program sees them on a machine without either.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "measurement_interface/tarvis_comm.h"

namespace {

// Loads the built library with dlopen instead of linking to it, so a test reaches just what the
// library exports.
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tarvis_exports_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        configDir_ = tmpl;
        setenv("XDG_CONFIG_HOME", configDir_.c_str(), 1); // no driver install path
        lib_ = dlopen((std::string(QHD_BIN_DIR) + "/TarvisComm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
    }
    void TearDown() override { std::filesystem::remove_all(configDir_); }
    // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
    // value. A missing name is reported and comes back as a null function pointer.
    template <typename Fn> Fn Get(const char* name) {
        void* sym = dlsym(lib_, name);
        EXPECT_NE(sym, nullptr) << name;
        return reinterpret_cast<Fn>(sym);
    }
    std::string configDir_;
    void* lib_ = nullptr;
};

} // namespace

TEST_F(ExportsTest, AllNineteenEntryPointsByPlainName) {
    const char* names[] = {"GetHandle",
                           "InitComm",
                           "DisposeComm",
                           "GetInfo",
                           "SetRcvdWnd",
                           "SetRange",
                           "EnableInternalLoop",
                           "ResetXMOS",
                           "EnableMic",
                           "SelectMic",
                           "GetSelectedMic",
                           "CheckKXRMic",
                           "Set176Mode",
                           "UpdateMicroFirmware",
                           "GetSourceClockInfo",
                           "UpdateXMOSFirmware",
                           "GetData",
                           "PutData",
                           "GetCommunicationState"};
    for (const char* name : names)
        EXPECT_NE(dlsym(lib_, name), nullptr) << name;
    // This is the decorated form that 32-bit Windows gives a stdcall function with 20 bytes of
    // arguments; the library must not export it.
    EXPECT_EQ(dlsym(lib_, "_GetInfo@20"), nullptr);
}

TEST_F(ExportsTest, NothingInstalledNothingAttached) {
    // The exported C functions, not the library's namespaced ones of the same names.
    auto getHandle = Get<decltype(&::GetHandle)>("GetHandle");
    auto initComm = Get<decltype(&::InitComm)>("InitComm");
    auto disposeComm = Get<decltype(&::DisposeComm)>("DisposeComm");
    auto getInfo = Get<decltype(&::GetInfo)>("GetInfo");
    auto selectMic = Get<decltype(&::SelectMic)>("SelectMic");
    auto getSelectedMic = Get<decltype(&::GetSelectedMic)>("GetSelectedMic");
    auto clockInfo = Get<decltype(&::GetSourceClockInfo)>("GetSourceClockInfo");
    auto resetXmos = Get<decltype(&::ResetXMOS)>("ResetXMOS");
    auto checkKxr = Get<decltype(&::CheckKXRMic)>("CheckKXRMic");
    void* handle = getHandle();
    ASSERT_NE(handle, nullptr);
    // A second call must give a different handle, so handles are not one shared object.
    EXPECT_NE(getHandle(), handle);
    // Only a machine with a measurement interface attached would answer otherwise.
    int32_t result = initComm(handle);
    // 30259 is the result with neither driver nor interface. Any other result means that hardware
    // answered, and the checks below would not apply.
    if (result != 30259)
        GTEST_SKIP() << "a measurement interface is attached";
    EXPECT_EQ(initComm(nullptr), 29999);
    uint8_t status[7];
    // Starts at 3 so that the 0 checked below is seen to be written by the call.
    int32_t property = 3;
    // Null is accepted for the two outputs that the caller does not want. The call returns 1 and
    // still fills in the status and the property.
    EXPECT_EQ(getInfo(handle, nullptr, nullptr, status, &property), 1);
    EXPECT_EQ(property, 0);
    EXPECT_EQ(status[0], 0xFF);
    EXPECT_EQ(selectMic(handle, 5), 1);
    // The selection is remembered in the handle even though there was no device to send it to. A
    // null handle reads as 0.
    EXPECT_EQ(getSelectedMic(handle), 5);
    EXPECT_EQ(getSelectedMic(nullptr), 0);
    int32_t internal = 9, spdif = 9;
    EXPECT_EQ(clockInfo(&internal, &spdif), 0);
    EXPECT_EQ(internal, 0);
    EXPECT_EQ(resetXmos(handle), 1);
    EXPECT_EQ(checkKxr(nullptr, nullptr), 1);
    // Disposing also works on a handle whose InitComm did not succeed.
    EXPECT_EQ(disposeComm(handle), 1);
}
