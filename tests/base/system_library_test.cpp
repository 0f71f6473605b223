#include "base/system_library.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SystemLibrary, GivesTheFunctionsOfALibraryOpenedByItsSoname) {
    SystemLibrary lib("libm.so.6");
    auto* cosine = lib.Get<double(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(lib.Complete());
}

// A missing library or name is a null function and an incomplete library, never a crash: the
// caller then does without what it serves.
TEST(SystemLibrary, AMissingLibraryOrNameLeavesItIncomplete) {
    struct Case {
        const char* soname;
        const char* name;
    };
    const Case cases[] = {{"libqhd-not-installed.so.1", "cos"}, {"libm.so.6", "qhd_not_a_function"}};
    for (const Case& c : cases) {
        SystemLibrary lib(c.soname);
        EXPECT_EQ(lib.Get<double(double)>(c.name), nullptr) << c.soname << " " << c.name;
        EXPECT_FALSE(lib.Complete()) << c.soname << " " << c.name;
    }
    // Found names do not make up for one that was missing.
    SystemLibrary lib("libm.so.6");
    lib.Get<double(double)>("qhd_not_a_function");
    EXPECT_NE(lib.Get<double(double)>("sin"), nullptr);
    EXPECT_FALSE(lib.Complete());
}
