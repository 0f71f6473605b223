// Every frame of the shipped GUI description on a real X server (a private Xvfb), drawn from
// the program folder's packs with the toolkit's own views, against a golden picture. The
// pixel budget is a few pixels, so one changed letter of a caption fails. The run also
// writes a contact sheet of all frames into the build tree (tests/frames/contact_sheet.png)
// to look at. Skipped with a message when Xvfb or the packs are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "base/utf16.h"
#include "platform/draw/window_target.h"
#include "tests/support/gui_harness.h"
#include "tests/support/packs_on_xvfb.h"
#include "toolkit/controllers/interface_ctrl.h"

// After the test headers: Xlib defines None.
#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libharfbuzz.so\nleak:libcairo.so\n";
}

namespace {

using testgui::PumpUntil;
using testgui::Viewable;

// How a frame comes on screen: docked frames lie in the main window (some hidden until their
// panel shows them), popups are windows of their own.
enum class Opens { Docked, DockedHidden, Popup };

struct FrameRow {
    int32_t id;
    const char* name; // the frame's Name
    Opens opens;
    const char* golden; // under tests/fixtures/resources/frames/, without .png
};

// clang-format off
const FrameRow kFrames[] = {
    {0x400,   "MainBackground",          Opens::Docked,       "main_background"},
    {0x800,   "MenuBar",                 Opens::Docked,       "menubar"},
    {0x1000,  "CarMap",                  Opens::Docked,       "carmap"},
    {0x3000,  "ChannelMap",              Opens::Docked,       "channelmap"},
    {0x2000,  "FilterSettings",          Opens::Docked,       "crossover"},
    {0x5000,  "EqSettings",              Opens::Docked,       "eq"},
    {0x4000,  "GainChannel",             Opens::Docked,       "gain"},
    {0x8000,  "SourceSettings",          Opens::Docked,       "source"},
    {0x9000,  "GeneralSettings",         Opens::Docked,       "general"},
    {0x7000,  "DeviceInfo",              Opens::Docked,       "deviceinfo"},
    {0x1B000, "Waitbar",                 Opens::Popup,        "waitbar"},
    {0x1E000, "Sorvik",                  Opens::DockedHidden, "analyzer"},
    {0x19000, "EqEditor",                Opens::DockedHidden, "eq_editor"},
    {0x18000, "FilterEditor",            Opens::DockedHidden, "filter_editor"},
    {0xA000,  "SourceSens2",             Opens::Popup,        "sens2"},
    {0x13000, "SourceSens12",            Opens::Popup,        "sens12"},
    {0x12000, "SourceSens6",             Opens::Popup,        "sens6"},
    {0xB000,  "EqDynamic",               Opens::Popup,        "dynamic_eq"},
    {0xE000,  "AutoEq",                  Opens::Popup,        "auto_eq"},
    {0x16000, "BassBoost",               Opens::Popup,        "bass_boost"},
    {0x10000, "Flattener",               Opens::Popup,        "flattener"},
    {0xC000,  "DelayCompensation",       Opens::Popup,        "delay_comp"},
    {0x11000, "Credits",                 Opens::Popup,        "credits"},
    {0x30000, "TargetCurveManager",      Opens::Popup,        "target_curves"},
    {0x1C000, "InputAnalysisSingle",     Opens::Popup,        "input_analysis"},
    {0xD000,  "MessageBox",              Opens::Popup,        "message_box"},
    {0x14000, "AutoAux",                 Opens::Popup,        "auto_aux"},
    {0x15000, "GongSignal",              Opens::Popup,        "chime"},
    {0x1F000, "AsioSettings",            Opens::Popup,        "asio"},
    {0x17000, "PowerDelay",              Opens::Popup,        "power_delay"},
    {0x1D000, "WiFiModule",              Opens::Popup,        "wifi"},
    // The pages differ only in the controls of their own, which the wizards add.
    {0x20100, "WizardWelcome",             Opens::Popup, "wizard_welcome"},
    {0x20200, "WizardSourceType",          Opens::Popup, "wizard_source_type"},
    {0x20300, "WizardCongratulation",      Opens::Popup, "wizard_congratulation"},
    {0x26000, "WizardMasterInput",         Opens::Popup, "wizard_master_input"},
    {0x20500, "WizardSourceCheckQuest",    Opens::Popup, "wizard_source_check_quest"},
    {0x20600, "WizardSensitivityInfo",     Opens::Popup, "wizard_page"},
    {0x20700, "WizardSensitivityCalc",     Opens::Popup, "wizard_sensitivity_calc"},
    {0x20800, "WizardFlattenerQuest",      Opens::Popup, "wizard_page"},
    {0x20900, "WizardFlattenerInfo",       Opens::Popup, "wizard_flattener_info"},
    {0x20A00, "WizardFlattenerCalc",       Opens::Popup, "wizard_flattener_calc"},
    {0x20F00, "WizardFlattenerPhCompCalc", Opens::Popup, "wizard_flattener_ph_comp_calc"},
    {0x21000, "WizardSelectSpeaker",       Opens::Popup, "wizard_car_page"},
    {0x22000, "WizardSelectXoSpeaker",     Opens::Popup, "wizard_car_page"},
    {0x23000, "WizardSelectIndexCh",       Opens::Popup, "wizard_car_page"},
    {0x24000, "WizardSelectVarnet",        Opens::Popup, "wizard_select_varnet"},
    {0x2B000, "WizardFlattenerResult",     Opens::Popup, "wizard_flattener_result"},
    {0x27000, "WizardSensitivityResult6",  Opens::Popup, "wizard_sensitivity_result6"},
    {0x28000, "WizardSensitivityResult12", Opens::Popup, "wizard_sensitivity_result12"},
    {0x20C00, "WizardAutocommQuest",       Opens::Popup, "wizard_page"},
    {0x20D00, "WizardAutocommInfo",        Opens::Popup, "wizard_autocomm_info"},
    {0x20E00, "WizardAutocommCalc",        Opens::Popup, "wizard_autocomm_calc"},
    {0x29000, "WizardDelayCompQuest",      Opens::Popup, "wizard_page"},
    {0x29100, "WizardDelayCompInfo",       Opens::Popup, "wizard_page"},
    {0x29200, "WizardDelayCompCalc",       Opens::Popup, "wizard_delay_comp_calc"},
    {0x29300, "WizardDelayCompExit",       Opens::Popup, "wizard_page"},
    {0x2A000, "WizardDelayCompResult",     Opens::Popup, "wizard_delay_comp_result"},
};
// clang-format on

// Pixels that may differ by more than the tolerance: well under one letter of 9-point text.
constexpr long kPixelBudget = 6;

void Blit(const plat::Surface& from, plat::Surface* to, int x0, int y0) {
    for (int y = 0; y < from.Height() && y0 + y < to->Height(); ++y) {
        uint32_t* row = to->MutableRow(y0 + y);
        for (int x = 0; x < from.Width() && x0 + x < to->Width(); ++x)
            row[x0 + x] = from.ColorAt(x, y);
    }
}

// Lays the frames out in rows, each at its own size, on the host background.
class ContactSheet {
public:
    void Add(plat::Surface shot) {
        if (x_ + shot.Width() > kWidth && x_ > 0) {
            x_ = 0;
            y_ += rowHeight_ + kGap;
            rowHeight_ = 0;
        }
        places_.push_back({x_, y_});
        rowHeight_ = std::max(rowHeight_, shot.Height());
        x_ += shot.Width() + kGap;
        shots_.push_back(std::move(shot));
    }
    void Write(const std::string& path) const {
        plat::Surface sheet(kWidth, y_ + rowHeight_);
        sheet.Fill(0xFF101010, nullptr);
        for (size_t i = 0; i < shots_.size(); ++i)
            Blit(shots_[i], &sheet, places_[i].first, places_[i].second);
        sheet.WritePng(path);
    }

private:
    static constexpr int kWidth = 2080, kGap = 16;
    std::vector<plat::Surface> shots_;
    std::vector<std::pair<int, int>> places_;
    int x_ = 0, y_ = 0, rowHeight_ = 0;
};

// A window's picture once its paint has reached the server: exposes come when the server and
// this loop get to them, so the capture is taken again while the loop runs until it is near its
// golden, for at most 10 s (a loaded machine took more than a fixed 120 ms). Retaking the
// goldens, the loop runs a second first.
plat::Surface CapturePainted(plat::Hwnd window, int w, int h, const std::string& goldenPath,
                             double fraction) {
    plat::NativeWindow nw = plat::GetNativeWindow(window);
    auto capture = [&] {
        return plat::CaptureWindow(static_cast<Display*>(nw.display), nw.window, plat::Rect{0, 0, w, h});
    };
    if (std::getenv("QHD_UPDATE_GOLDEN")) {
        PumpUntil([] { return false; }, 1000);
        return capture();
    }
    const plat::Image golden = plat::LoadImageFile(goldenPath);
    plat::Surface shot = capture();
    PumpUntil(
        [&] {
            shot = capture();
            return testgui::NearGolden(shot, golden, 24, fraction);
        },
        10000);
    return shot;
}

using FramesX11 = testwin::PacksOnXvfb;

TEST_F(FramesX11, EveryFrameMatchesItsGoldenPicture) {
    plat::WindowClass cls;
    cls.name = "test.frames.x11.main";
    cls.proc = &plat::DefWindowProc;
    plat::RegisterClass(cls);
    plat::Hwnd main = plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::Popup, 0, 0,
                                           1020, 600, 0, 0, nullptr);
    toolkit::MainViewOptions options;
    options.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
    auto host = std::make_unique<toolkit::MainView>(main, options);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(main); }));

    // The table names every frame of the description, and only those.
    std::map<int32_t, toolkit::InterfaceUI*> frames;
    for (toolkit::InterfaceUI* f : host->GetFrames())
        frames[f->GetId()] = f;
    std::set<int32_t> listed;
    for (const FrameRow& row : kFrames) {
        EXPECT_TRUE(frames.count(row.id)) << row.name;
        listed.insert(row.id);
    }
    for (const auto& [id, frame] : frames)
        EXPECT_TRUE(listed.count(id)) << "frame " << std::hex << id << " has no row";

    // The main window as it starts: the docked panels that are shown together.
    {
        const std::string golden =
            std::string(QHD_SOURCE_DIR) + "/tests/fixtures/resources/frames/main_window.png";
        const double fraction = static_cast<double>(kPixelBudget) / (1020.0 * 600);
        plat::Surface shot = CapturePainted(main, 1020, 600, golden, fraction);
        ASSERT_TRUE(shot.Valid());
        EXPECT_TRUE(testgui::MatchesGolden(shot, golden, "main_window", 24, fraction));
    }

    std::map<int32_t, std::unique_ptr<toolkit::InterfaceCtrl>> ctrls;
    for (const auto& [id, frame] : frames)
        ctrls[id] =
            std::make_unique<toolkit::InterfaceCtrl>(host.get(), id, host->FindElement(id, nullptr, true));
    ContactSheet sheet;
    std::set<std::string> sheeted;
    const std::string folder = std::string(QHD_SOURCE_DIR) + "/tests/fixtures/resources/frames/";
    for (const FrameRow& row : kFrames) {
        SCOPED_TRACE(row.name);
        if (!frames.count(row.id))
            continue;
        // Only the frame under test is shown, so no other lies over it.
        for (auto& [id, ctrl] : ctrls)
            if (id != row.id)
                ctrl->SetVisible(0);
        toolkit::InterfaceCtrl& ctrl = *ctrls[row.id];
        if (row.opens == Opens::Popup)
            ctrl.Move(0, 0);
        ctrl.SetVisible(1);
        toolkit::InterfaceUI* frame = frames[row.id];
        ASSERT_TRUE(PumpUntil([&] { return Viewable(frame->GetHwnd()); }));

        const plat::SizeF size = frame->GetSize();
        const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
        const double fraction = static_cast<double>(kPixelBudget) / (double(w) * h);
        plat::Surface shot = CapturePainted(frame->GetHwnd(), w, h, folder + row.golden + ".png", fraction);
        ASSERT_TRUE(shot.Valid());
        EXPECT_TRUE(testgui::MatchesGolden(shot, folder + row.golden + ".png", row.golden, 24, fraction));
        if (sheeted.insert(row.golden).second)
            sheet.Add(std::move(shot));
        ctrl.SetVisible(0);
    }
    std::filesystem::create_directories(std::string(QHD_BIN_DIR) + "/../tests/frames");
    sheet.Write(std::string(QHD_BIN_DIR) + "/../tests/frames/contact_sheet.png");
    ctrls.clear();
    host.reset();
    plat::DestroyWindow(main);
    PumpUntil([] { return false; }, 50);
}

} // namespace
