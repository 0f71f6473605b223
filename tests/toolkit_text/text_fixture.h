#pragma once
// What the text and list view tests share: the text view and controller classes registered
// on a headless GUI built from a description, views found by id, input in a frame's client
// coordinates, and the host's events as text.

#include "tests/support/gui_harness.h"

#include "platform/draw/text.h"
#include "toolkit/controllers/text_controller_classes.h"
#include "toolkit/views/text_view_classes.h"
#include "toolkit/views/view_classes.h"

namespace texttest {

inline void PinFonts() {
    static bool pinned =
        plat::UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf");
    ASSERT_TRUE(pinned);
}

inline void RegisterClasses() {
    toolkit::RegisterValueViewClasses();
    toolkit::RegisterTextViewClasses();
    toolkit::RegisterTextControllerClasses();
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        PinFonts();
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        testgui::Log().Clear();
    }
    void TearDown() override { testgui::Log().Clear(); }

    std::unique_ptr<testgui::Gui> Build(const std::string& xml) {
        RegisterClasses();
        auto gui = std::make_unique<testgui::Gui>(xml, 1020, 600, std::initializer_list<int32_t>{});
        EXPECT_EQ(gui->status, 0);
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
// Clicks apart in time: two at one place are never a double click.
inline void Click(const testgui::Gui& g, int32_t x, int32_t y, int32_t frame = 1) {
    plat::headless::AdvanceClock(plat::GetDoubleClickTime() + 1);
    plat::Point p = ScreenOf(g, frame, x, y);
    plat::headless::Click(1, p.x, p.y);
    plat::headless::Pump();
}
inline void MoveTo(const testgui::Gui& g, int32_t x, int32_t y, int32_t frame = 1) {
    plat::Point p = ScreenOf(g, frame, x, y);
    plat::headless::MoveMouse(p.x, p.y);
    plat::headless::Pump();
}
inline void Wheel(const testgui::Gui& g, int delta, int32_t x, int32_t y, int32_t frame = 1) {
    plat::Point p = ScreenOf(g, frame, x, y);
    plat::headless::Wheel(delta, p.x, p.y);
    plat::headless::Pump();
}
inline void Key(uint32_t vk, char32_t ch = 0) {
    plat::headless::TypeKey(vk, ch);
    plat::headless::Pump();
}
inline void Type(const std::u32string& text) {
    for (char32_t ch : text) {
        uint32_t vk = ch >= U'a' && ch <= U'z'   ? static_cast<uint32_t>(ch - U'a' + 'A')
                      : ch >= U'0' && ch <= U'9' ? static_cast<uint32_t>(ch)
                                                 : plat::vk::Space;
        plat::headless::TypeKey(vk, ch);
    }
    plat::headless::Pump();
}
// A key with Control held.
inline void ControlKey(uint32_t vk) {
    plat::headless::Key(plat::vk::Control, true);
    plat::headless::TypeKey(vk);
    plat::headless::Pump(); // the key is read while Control is still down
    plat::headless::Key(plat::vk::Control, false);
    plat::headless::Pump();
}

// The host events since the last call, as text.
inline std::vector<std::string> Events(std::vector<std::string> prefixes = {
                                           "host.OnSelect", "host.OnTextEntered", "host.OnTree",
                                           "host.OnRightClick"}) {
    return testgui::Texts(testgui::Log().Take(), prefixes);
}

} // namespace texttest
