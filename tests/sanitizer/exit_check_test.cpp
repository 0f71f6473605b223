// The leak check at a program's exit survives a dynamic thread-local block that the sanitizer
// runtime would take for one with an old glibc header (cmake/sanitizer_options.cpp).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

TEST(SanitizerExitTest, LeakCheckSurvivesABlockAtAPageOffset) {
    // The leak check runs whatever the caller asked of it.
    std::string command = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=1\" ") + LATE_TLS_PATH +
                          " " + TLS_MODULE_PATH + " 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    std::array<char, 256> chunk{};
    while (fgets(chunk.data(), chunk.size(), child))
        output += chunk.data();
    int status = pclose(child);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the block could not be placed: " << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
}
