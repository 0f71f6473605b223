#pragma once
// What the view tests share: the view classes registered, a headless GUI from a
// description, views found by id and class, input in a frame's client coordinates, and the
// host's events as text with values compared to a tolerance.

#include "tests/support/gui_harness.h"
#include "tests/support/temp_folder.h"

#include <cmath>
#include <filesystem>

#include "base/utf16.h"
#include "platform/draw/text.h"
#include "toolkit/controllers/controller_classes.h"
#include "toolkit/views/view_classes.h"

namespace viewtest {

inline void PinFonts() {
    static bool pinned =
        plat::UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf");
    ASSERT_TRUE(pinned);
}

class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PinFonts();
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        toolkit::RegisterValueViewClasses();
        toolkit::RegisterValueControllerClasses();
        testgui::Log().Clear();
    }
    void TearDown() override { testgui::Log().Clear(); }

    std::unique_ptr<testgui::Gui> Build(const std::string& xml) {
        auto gui = std::make_unique<testgui::Gui>(xml, 1020, 600, std::initializer_list<int32_t>{});
        EXPECT_EQ(gui->status, 0);
        toolkit::RegisterValueViewClasses(); // the harness's own class may have taken a type
        return gui;
    }
};

template <typename T> T* ViewOf(const testgui::Gui& gui, int32_t id) {
    std::vector<toolkit::ObjectsWnd*> views;
    gui.host->FindViewsById(id, &views);
    for (toolkit::ObjectsWnd* v : views)
        if (auto* t = dynamic_cast<T*>(v))
            return t;
    return nullptr;
}

inline plat::Point ScreenOf(const testgui::Gui& gui, int32_t frame, int32_t x, int32_t y) {
    plat::Point p{x, y};
    plat::ClientToScreen(gui.Frame(frame)->GetHwnd(), &p);
    return p;
}
inline void Press(const testgui::Gui& g, int32_t x, int32_t y, int32_t frame = 1) {
    plat::Point p = ScreenOf(g, frame, x, y);
    plat::headless::PressButton(1, p.x, p.y);
    plat::headless::Pump();
}
inline void Release(const testgui::Gui& g, int32_t x, int32_t y, int32_t frame = 1) {
    plat::Point p = ScreenOf(g, frame, x, y);
    plat::headless::ReleaseButton(1, p.x, p.y);
    plat::headless::Pump();
}
inline void MoveTo(const testgui::Gui& g, int32_t x, int32_t y, int32_t frame = 1) {
    plat::Point p = ScreenOf(g, frame, x, y);
    plat::headless::MoveMouse(p.x, p.y);
    plat::headless::Pump();
}
inline void RightClick(const testgui::Gui& g, int32_t x, int32_t y, int32_t frame = 1) {
    plat::Point p = ScreenOf(g, frame, x, y);
    plat::headless::Click(3, p.x, p.y);
    plat::headless::Pump();
}
inline void Wheel(const testgui::Gui& g, int delta, uint32_t modifierVk = 0, int32_t frame = 1) {
    if (modifierVk)
        plat::headless::Key(modifierVk, true);
    plat::Point p = ScreenOf(g, frame, 1, 1);
    plat::headless::Wheel(delta, p.x, p.y);
    plat::headless::Pump();
    if (modifierVk)
        plat::headless::Key(modifierVk, false);
    plat::headless::Pump();
}
inline void KeyPress(uint32_t vk) {
    plat::headless::TypeKey(vk);
    plat::headless::Pump();
}
inline void Send(const testgui::Gui& g, int32_t id, int32_t type, int32_t code, const void* data,
                 int32_t size) {
    g.host->SendCommand(id, type, code, const_cast<void*>(data), size);
    plat::headless::Pump();
}

// A GUI drawn from the program's image pack over recording views of the list type, for the
// hover tests: the pointer goes through the headless display's routing and what frame 1's
// window shows is read back. Skipped when the pack is not built.
class PackedViewsTest : public ViewsTest {
protected:
    void Start(const char* xml) {
        if (!std::filesystem::exists(std::string(QHD_BIN_DIR) + "/quentaHD.dat"))
            GTEST_SKIP() << "the image pack is not built (target resources)";
        testgui::RecordingView::RegisterFor({toolkit::kElementList});
        gui = std::make_unique<testgui::Gui>(xml, 1020, 600, std::initializer_list<int32_t>{}, false,
                                             Utf8ToUtf16(QHD_BIN_DIR));
        ASSERT_EQ(gui->status, 0);
    }
    plat::Surface Shown() const {
        const plat::Surface* shown = gui->Frame(1)->GetShownPicture();
        EXPECT_NE(shown, nullptr);
        return shown ? shown->Clone() : plat::Surface{};
    }

    std::unique_ptr<testgui::Gui> gui;
};

// The host events since the last call, as text; value events carry the value x 1000.
inline std::vector<std::string> Events() {
    return testgui::Texts(testgui::Log().Take(),
                          {"host.OnClick", "host.OnButton", "host.OnValueChanged", "host.OnMouseMove",
                           "host.OnMotion", "host.OnHoverChange", "host.OnDoubleClick", "host.OnRightClick",
                           "host.OnScroll", "host.OnTextTick"});
}

} // namespace viewtest
