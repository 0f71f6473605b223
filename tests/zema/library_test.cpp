// The deliverable ZEMa_DLL.so as the host program binds it: exports by their plain names.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "zema/zemoduleutility.h"
#include "zema/zeregistry.h"

namespace {

int32_t AnswerZero(uint32_t, int32_t, void*, void*) {
    return 0;
}

template <typename Fn> Fn Bind(void* lib, const char* name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
}

} // namespace

// Window classes are process-wide, as on the system the engine was written for: a second
// engine in one process (this binary links one statically) would find the classes taken. So
// the library runs in a process of its own.
TEST(ZemaLibrary, HostBindsTheExportsAndRunsAStation) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("ZEMA_LIBRARY_PROCESS", "1", 1);
        execl("/proc/self/exe", "zema_tests", "--gtest_filter=ZemaLibraryProcess.*",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ZemaLibraryProcess, Run) {
    if (!getenv("ZEMA_LIBRARY_PROCESS"))
        GTEST_SKIP() << "runs in the process the test above starts";
    void* lib = dlopen(ZEMA_DLL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto start = Bind<decltype(&ZEMa_Start)>(lib, "ZEMa_Start");
    auto stop = Bind<decltype(&ZEMa_Stop)>(lib, "ZEMa_Stop");
    auto modulePtr = Bind<decltype(&ZEMa_GetZeModulePtr)>(lib, "ZEMa_GetZeModulePtr");
    auto myHandle = Bind<decltype(&ZEMa_GetMyZeModuleHandle)>(lib, "ZEMa_GetMyZeModuleHandle");
    auto release = Bind<decltype(&ZEMa_ReleaseData)>(lib, "ZEMa_ReleaseData");
    auto addModule = Bind<decltype(&ZEMa_AddZeModule)>(lib, "ZEMa_AddZeModule");
    auto moduleList = Bind<decltype(&ZEMa_GetModuleList)>(lib, "ZEMa_GetModuleList");
    auto isStreaming = Bind<decltype(&ZEMa_IsStreaming)>(lib, "ZEMa_IsStreaming");
    ASSERT_TRUE(start && stop && modulePtr && myHandle && release && addModule && moduleList && isStreaming);
    // Internal client functions stay inside the library.
    EXPECT_EQ(dlsym(lib, "ZEMa_SendNotification"), nullptr);
    EXPECT_EQ(dlsym(lib, "ZEMa_GetFrameSize_ByStreamer"), nullptr);

    EXPECT_EQ(release(nullptr), 0u);
    EXPECT_EQ(modulePtr(), nullptr);
    ZeModuleId host = start({8, &AnswerZero});
    EXPECT_EQ(host.module, 1u);
    EXPECT_EQ(static_cast<uint32_t>(host.station >> 32), GetHostId());
    EXPECT_GE(static_cast<uint32_t>(host.station), 1u);
    ZeModule* ctx = modulePtr();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(myHandle().station, host.station);

    std::string path = ZEMA_TEST_MODULE;
    std::u16string wide(path.begin(), path.end());
    ZeModuleId m = addModule(ctx, wide.c_str(), 0, 0, 0, 0, nullptr);
    EXPECT_EQ(m.module, 2u);
    EXPECT_EQ(isStreaming(ctx, m, 0, nullptr), 1u);
    void* list = nullptr;
    EXPECT_EQ(moduleList(ctx, 0, &list, 1, 0, nullptr), 2u);
    EXPECT_EQ(release(list), 1u);

    EXPECT_EQ(stop(0), 0u);
    EXPECT_EQ(modulePtr(), nullptr);
    EXPECT_EQ(stop(0), 0u);
    dlclose(lib);
}
