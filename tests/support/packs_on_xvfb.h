#pragma once
// For golden pictures of what the program folder's packs draw: a private Xvfb as the X11
// display, the tests' pinned fonts and the toolkit's view and controller classes. Skipped with
// a message when the packs are not built or Xvfb cannot start.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/draw/text.h"
#include "platform/window/window.h"
#include "tests/support/toolkit_classes.h"
#include "tests/support/xvfb.h"

namespace testwin {

class PacksOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::string(QHD_BIN_DIR) + "/quentaHD.sys"))
            GTEST_SKIP() << "the packs are not built (target resources)";
        if (!xvfb_.Start())
            GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
        ASSERT_TRUE(plat::UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf"));
        ASSERT_TRUE(plat::InitDisplay(plat::DisplayKind::X11));
        displayOpen_ = true;
        testgui::RegisterToolkitClasses();
    }
    // The test's windows are gone by now; the display closes before its server stops.
    void TearDown() override {
        if (displayOpen_)
            plat::ShutdownDisplay();
    }

private:
    Xvfb xvfb_;
    bool displayOpen_ = false;
};

} // namespace testwin
