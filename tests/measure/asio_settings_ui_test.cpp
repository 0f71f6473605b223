// The measurement input panel in the application object, on the headless display with the
// program's GUI description, over the real engine from the program folder with the
// test-signal driver: the device menu and label, choices applied only by OK (with the analyzer
// restarted on the new device), the calibration loaded through the file dialog, and the path
// tooltip's timer. Every button, menu choice and pointer move goes through headless input by
// element id, hit testing and the application's routing (the panel fixture).
#include "measure/asio_settings_ui.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>

#include "app/quenta2_app.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "measure/app_engine_host.h"
#include "measure/audio_engine_host.h"
#include "measure/gui_wait.h"
#include "platform/controls/file_dialog.h"
#include "platform/controls/message_box.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "tests/support/engine_modules.h"
#include "tests/support/panel_fixture.h"
#include "toolkit/controllers/controller_classes.h"
#include "toolkit/controllers/text_controller_classes.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/base_object.h"
#include "toolkit/views/text_line_object.h"
#include "toolkit/views/view_classes.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libharfbuzz.so\nleak:libcairo.so\n";
}

using measure::AsioSettingsUI;

namespace {

void Set(const std::string& name, const std::string& value) {
    ASSERT_EQ(SetRegistryString(Utf8ToUtf16(name).c_str(), Utf8ToUtf16(value).c_str()), 0);
}

std::string Setting(const char16_t* name) {
    char16_t buffer[1000] = {};
    GetRegistryString(name, buffer, 1000);
    return Utf16ToUtf8(buffer);
}

// Test-signal drivers {description, parameters}, listed in this order.
void ListDrivers(const std::vector<std::pair<std::string, std::string>>& drivers) {
    for (size_t n = 0; n < drivers.size(); ++n) {
        const std::string base = "ASIO\\" + std::to_string(n) + "\\";
        Set(base + "Description", drivers[n].first);
        Set(base + "Library", TEST_SIGNAL_DRIVER_PATH);
        Set(base + "Parameters", drivers[n].second);
    }
}

// The USB devices the panel's finder sees.
std::vector<plat::hid::DeviceInfo>& PluggedDevices() {
    static std::vector<plat::hid::DeviceInfo> devices;
    return devices;
}

plat::hid::DeviceInfo Plugged(plat::hid::DeviceClass cls, const std::string& hardwareId) {
    plat::hid::DeviceInfo d;
    d.path = "fake:" + hardwareId;
    d.deviceClass = cls;
    d.hardwareIds = {hardwareId};
    return d;
}

toolkit::InterfaceCtrl* MakePanel(app::Quenta2App* application, const app::PanelEntry& entry) {
    auto finder = std::make_unique<device::UsbDeviceFinder>([](plat::hid::DeviceClass cls) {
        std::vector<plat::hid::DeviceInfo> out;
        for (const plat::hid::DeviceInfo& d : PluggedDevices())
            if (d.deviceClass == cls)
                out.push_back(d);
        return out;
    });
    return new AsioSettingsUI(application, entry.id, entry.closeId, entry.dragId, std::move(finder));
}

// The program's engine host, on the engine of the build's program folder (the tests lie
// elsewhere).
app::EngineHost* MakeEngineHost(app::Quenta2App* application) {
    return new measure::AppEngineHost(application, QHD_BIN_DIR);
}

// The program's classes with the engine above; the panel with the finder above, or the
// program's own.
const app::AppFactories& Factories(bool ownPanel = false) {
    static const app::AppFactories factories[2] = {[] {
                                                       app::AppFactories f = app::BuiltInFactories();
                                                       f.engineHost = &MakeEngineHost;
                                                       f.panels[app::kAsioSettings] = &MakePanel;
                                                       return f;
                                                   }(),
                                                   [] {
                                                       app::AppFactories f = app::BuiltInFactories();
                                                       f.engineHost = &MakeEngineHost;
                                                       return f;
                                                   }()};
    return factories[ownPanel ? 1 : 0];
}

namespace ui = ids::AsioSettings;

// An element of the panel by its name's offset.
constexpr int32_t Id(int32_t offset) {
    return ui::kFrame + offset;
}

class AsioSettingsTest : public paneltest::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        if (IsSkipped())
            return;
        KeepEngineModulesMapped();
        Set("Sound\\Backend", "fake");
        PluggedDevices().clear();
    }

    void Start(bool ownPanel = false) {
        PanelFixture::Start({.factories = &Factories(ownPanel)});
        panel_ = dynamic_cast<AsioSettingsUI*>(App().Panel(app::kAsioSettings));
        ASSERT_NE(panel_, nullptr);
        host_ = measure::EngineHostOf(&App());
        ASSERT_NE(host_, nullptr);
        ASSERT_TRUE(host_->IsLoaded()) << host_->LoadError();
        plat::headless::Pump();
    }
    void Restart() {
        Stop();
        Start();
    }

    void Open(int restart) {
        restart_ = restart;
        panel_->Show(300, 200, &restart_, 1);
        plat::headless::Pump();
    }
    // The device menu as it would be shown (the scripted menu dismisses it).
    plat::Menu ShownMenu() {
        plat::ScriptedPopupMenus menus;
        Click(Id(ui::DeviceButton));
        const auto records = menus.Records();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? plat::Menu{} : records.back().menu;
    }
    // A choice from the device menu, as the user makes it.
    void Choose(uint32_t command) {
        plat::ScriptedPopupMenus menus;
        menus.Choose(command);
        Click(Id(ui::DeviceButton));
        plat::headless::Pump();
    }
    std::vector<std::pair<uint32_t, std::u16string>> Entries(const plat::Menu& menu) {
        std::vector<std::pair<uint32_t, std::u16string>> out;
        for (const plat::MenuItem& item : menu.items)
            out.push_back({item.id, item.text});
        return out;
    }
    // Polls the band levels as the analyzer does until pred holds.
    bool PollUntil(const std::function<bool(const std::vector<double>&)>& pred, std::vector<double>* seen) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            std::vector<double> bands(31, 1.0);
            if (host_->ReadBandLevels(bands.data(), 31, nullptr) == 31 && pred(bands)) {
                *seen = bands;
                return true;
            }
            measure::ServeMessagesFor(100);
        }
        return false;
    }

    AsioSettingsUI* panel_ = nullptr;
    measure::AudioEngineHost* host_ = nullptr;
    int restart_ = 0;
};

TEST_F(AsioSettingsTest, TheMenuOffersPluggedMicrophonesAndTheDriversOtherThanTheInterfaces) {
    ListDrivers({{"Low", "inputs=1;outputs=1;rate=48000"},
                 {measure::kTarvisAsioDriver, "inputs=1;outputs=1;rate=48000"},
                 {"High", "inputs=1;outputs=1;rate=48000"}});
    Set("AsioDriverName", "High");
    PluggedDevices() = {Plugged(plat::hid::DeviceClass::Hid, "HID\\VID_04D8&PID_F82E&REV_0100"),
                        Plugged(plat::hid::DeviceClass::Usb, "USB\\VID_2752&PID_0007"),
                        // The MTK1 is looked for among HID devices only.
                        Plugged(plat::hid::DeviceClass::Usb, "USB\\VID_0D8C&PID_0031")};
    Start();
    Open(0);
    EXPECT_EQ(panel_->PendingChoice(), 0x9004 + 2);
    EXPECT_EQ(Text(Id(ui::DeviceLabel)), u"High");

    const plat::Menu menu = ShownMenu();
    using Entry = std::pair<uint32_t, std::u16string>;
    EXPECT_EQ(Entries(menu), (std::vector<Entry>{{0x90FC, u"Primary Sound Capture Driver"},
                                                 {0x90FF, u"Corvane Tarvis"},
                                                 {0x90FE, u"miniDSP UMIK-1"},
                                                 {0x9004, u"Low"},
                                                 {0x9006, u"High"}}));
    for (const plat::MenuItem& item : menu.items)
        EXPECT_EQ(item.checked, item.id == 0x9006) << item.id;

    // The interface's own driver, never offered, is named as the interface when it is the
    // choice (here as a command through the application's routing).
    App().OnMenuCommand(0x9005);
    EXPECT_EQ(Text(Id(ui::DeviceLabel)), u"Corvane Tarvis");
    Choose(0x90FE);
    EXPECT_EQ(Text(Id(ui::DeviceLabel)), u"miniDSP UMIK-1");
    const plat::Menu again = ShownMenu();
    EXPECT_TRUE(again.Find(0x90FE)->checked);
    EXPECT_FALSE(again.Find(0x9006)->checked);
    // Commands of other menus are left to their panels.
    EXPECT_EQ(panel_->OnMenuCommand(0x8F01), 0);
    EXPECT_EQ(panel_->PendingChoice(), 0x90FE);
    // The caption over the device button opens the menu as the button does.
    plat::ScriptedPopupMenus menus;
    menus.Choose(0x9004);
    Click(Id(ui::DeviceCaption));
    EXPECT_EQ(panel_->PendingChoice(), 0x9004);
}

TEST_F(AsioSettingsTest, WithoutDriversOrMicrophonesOnlyThePrimaryCaptureIsOffered) {
    Start();
    Open(0);
    EXPECT_EQ(panel_->PendingChoice(), 0x90FC);
    EXPECT_EQ(Text(Id(ui::DeviceLabel)), u"Primary Sound Capture Driver");
    const plat::Menu menu = ShownMenu();
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].id, 0x90FCu);
    EXPECT_TRUE(menu.items[0].checked);
}

// A choice waits for OK; Cancel drops it. With the restart flag the analyzer runs on the new
// driver afterwards, with the speed and weighting it had.
TEST_F(AsioSettingsTest, OkAppliesTheChoiceAndRestartsTheAnalyzerOnTheNewDriver) {
    ListDrivers({{"Sine100", "inputs=2;outputs=2;rate=48000;frames=256;type=18;in0=sine:100:0.5"},
                 {"Sine1000", "inputs=2;outputs=2;rate=48000;frames=256;type=18;in0=sine:1000:0.5"}});
    Set("AsioDriverName", "Sine1000");
    Start();
    ASSERT_EQ(host_->GetCurrentDeviceIndex(), 1);
    host_->StartAnalyzer(1, 2);
    std::vector<double> bands;
    ASSERT_TRUE(PollUntil([](const std::vector<double>& b) { return b[17] > -15.0; }, &bands));

    Open(1);
    EXPECT_EQ(panel_->RestartFlag(), 1);
    EXPECT_TRUE(panel_->OthersDisabled()); // modal
    Choose(0x9004);
    Click(Id(ui::Cancel));
    EXPECT_FALSE(panel_->IsVisible());
    EXPECT_EQ(host_->GetCurrentDeviceIndex(), 1);
    EXPECT_EQ(Setting(u"AsioDriverName"), "Sine1000");

    Open(1);
    EXPECT_EQ(panel_->PendingChoice(), 0x9005); // recomputed from the host at every opening
    Choose(0x9004);
    Click(Id(ui::Ok));
    EXPECT_FALSE(panel_->IsVisible());
    EXPECT_EQ(host_->GetCurrentDeviceIndex(), 0);
    EXPECT_EQ(Setting(u"AsioDriverName"), "Sine100");
    EXPECT_EQ(host_->IsRunning(), 1);
    EXPECT_EQ(host_->IsSlowSpeed(), 1);
    EXPECT_EQ(host_->GetWeighting(), 2);
    // 100 Hz is band 7.
    ASSERT_TRUE(PollUntil([](const std::vector<double>& b) { return b[7] > -15.0 && b[17] < -40.0; }, &bands))
        << "band 7 reads " << (bands.empty() ? 0.0 : bands[7]);

    // Without the flag the analyzer is left alone (stopped here).
    host_->StopAnalyzer();
    Open(0);
    Choose(0x9005);
    Click(Id(ui::Ok));
    EXPECT_EQ(host_->GetCurrentDeviceIndex(), 1);
    EXPECT_EQ(host_->IsRunning(), 0);
}

TEST_F(AsioSettingsTest, CalibrationIsLoadedThroughTheFileDialogAndRemembered) {
    const std::string file = Home() / "umik.txt";
    std::ofstream(file, std::ios::binary) << "\"Sens Factor =-1.2dB\"\r\n20\t-1.5\r\n1000\t0.25\r\n20000\t2";
    const std::string empty = Home() / "empty.txt";
    std::ofstream(empty, std::ios::binary) << "Frequency\tdB\r\n";
    Start();
    Open(0);
    const double* values = App().GetMicCalibration();
    EXPECT_EQ(values[0], 0.0);

    plat::ScriptedFileDialogs dialogs;
    dialogs.Push({std::nullopt});
    Click(Id(ui::LoadCalibration)); // cancelled: nothing changes
    EXPECT_EQ(panel_->CalibrationPath(), "");
    dialogs.Push({file});
    Click(Id(ui::LoadCalibration));
    const auto requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].save);
    EXPECT_EQ(requests[1].title, "Open");
    EXPECT_EQ(requests[1].filterName, "Calibtration File (*.txt)");
    EXPECT_EQ(requests[1].extension, ".txt");
    EXPECT_EQ(requests[1].owner, App().GetHwnd());
    EXPECT_EQ(App().GetProtocol()->IsPaused(), 0); // paused only while the dialog was open

    values = App().GetMicCalibration();
    EXPECT_EQ(values[0], -1.5);
    EXPECT_EQ(values[1], 0.25);  // 25 Hz: the next point up
    EXPECT_EQ(values[17], 0.25); // 1000 Hz
    // The last line has no line end and still counts.
    EXPECT_EQ(values[18], 2.0);
    EXPECT_EQ(values[30], 2.0);
    EXPECT_EQ(Text(Id(ui::CalibrationPath)), Utf8ToUtf16(file));
    EXPECT_EQ(Text(Id(ui::PathTooltip)), Utf8ToUtf16(file));
    EXPECT_EQ(Setting(u"MicCalibPath"), file);
    EXPECT_TRUE(Messages().empty());

    // The next start loads it again.
    Restart();
    Open(0);
    EXPECT_EQ(App().GetMicCalibration()[0], -1.5);
    EXPECT_EQ(panel_->CalibrationPath(), file);

    // A file without a usable line: message 10, calibration and path cleared.
    dialogs.Push({empty});
    Click(Id(ui::LoadCalibration));
    EXPECT_EQ(Messages(), std::vector<int>{10});
    EXPECT_EQ(App().GetMicCalibration()[0], 0.0);
    EXPECT_EQ(Setting(u"MicCalibPath"), "");
    EXPECT_EQ(Text(Id(ui::CalibrationPath)), u"");

    dialogs.Push({file});
    Click(Id(ui::LoadCalibration));
    ASSERT_EQ(App().GetMicCalibration()[0], -1.5);
    Click(Id(ui::ClearCalibration));
    for (int i = 0; i < measure::kMicCalibrationBands; ++i)
        EXPECT_EQ(App().GetMicCalibration()[i], 0.0) << i;
    EXPECT_EQ(Setting(u"MicCalibPath"), "");
    EXPECT_EQ(Text(Id(ui::PathTooltip)), u"");
}

// The stored calibration file is read when the calibration is first wanted, not while the
// application builds its panels (before its window shows): a file that turned bad since
// is reported then.
TEST_F(AsioSettingsTest, TheStoredCalibrationIsReadOnFirstUseNotWhileThePanelIsBuilt) {
    const std::string file = Home() / "bad.txt";
    std::ofstream(file, std::ios::binary) << "Frequency\tdB\r\n";
    Set("MicCalibPath", file);
    Start();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Setting(u"MicCalibPath"), file);

    Open(0);
    EXPECT_EQ(Messages(), std::vector<int>{10});
    EXPECT_EQ(Setting(u"MicCalibPath"), "");
    EXPECT_EQ(App().GetMicCalibration()[0], 0.0);
    EXPECT_EQ(Messages().size(), 1u) << "read once";
}

// The tooltip arms once the pointer rests on the path, and appears below it when its timer
// fires; leaving the path disarms and hides it.
TEST_F(AsioSettingsTest, ThePathTooltipAppearsWhenThePointerRestsOnThePath) {
    const std::string file = Home() / "a-rather-long-folder-name/calibration.txt";
    std::filesystem::create_directories(Home() / "a-rather-long-folder-name");
    std::ofstream(file) << "1000 0.5\n";
    Set("MicCalibPath", file);
    Start();
    Open(0);
    toolkit::BaseObject* tooltip = View(Id(ui::PathTooltip));
    ASSERT_NE(tooltip, nullptr);
    EXPECT_FALSE(Visible(Id(ui::PathTooltip)));

    Hover(Id(ui::Title));           // far away
    Hover(Id(ui::CalibrationPath)); // moved from far away: only remembered
    EXPECT_FALSE(panel_->IsTooltipArmed());
    Hover(Id(ui::CalibrationPath), 2, 1); // resting
    EXPECT_TRUE(panel_->IsTooltipArmed());
    Hover(Id(ui::CalibrationPath), 3, 2); // still resting: armed once
    EXPECT_TRUE(panel_->IsTooltipArmed());

    RunFor(AsioSettingsUI::kTooltipDelayMs - 100);
    EXPECT_FALSE(Visible(Id(ui::PathTooltip)));
    RunFor(200); // the main window's timer, through the application's timer routing
    EXPECT_FALSE(panel_->IsTooltipArmed());
    EXPECT_TRUE(Visible(Id(ui::PathTooltip)));
    EXPECT_EQ(Text(Id(ui::PathTooltip)), Utf8ToUtf16(file));
    const plat::RectF path = View(Id(ui::CalibrationPath))->GetRect();
    const plat::RectF tip = tooltip->GetRect();
    EXPECT_FLOAT_EQ(tip.x, path.x);
    EXPECT_FLOAT_EQ(tip.y, path.y + path.height);

    Hover(Id(ui::Cancel));
    EXPECT_FALSE(Visible(Id(ui::PathTooltip)));
    EXPECT_FALSE(panel_->IsTooltipArmed());
}

} // namespace

namespace {

// The program's own classes: the engine host and the panel in their slots; the engine
// started from its folder with the stored device.
TEST_F(AsioSettingsTest, TheProgramStartsTheEngineAndMakesThePanel) {
    EXPECT_EQ(app::BuiltInFactories().engineHost, &app::MakeEngineHost);
    EXPECT_EQ(app::BuiltInFactories().panels[app::kAsioSettings], &app::MakeAsioSettings);
    ListDrivers({{"Sine1000", "inputs=2;outputs=2;rate=48000;frames=256;type=18;in0=sine:1000:0.5"}});
    Set("AsioDriverName", "Sine1000");
    Start(true);
    EXPECT_TRUE(App().GetEngineHost()->IsLoaded());
    EXPECT_EQ(host_->GetCurrentDeviceName(), "Sine1000");
    EXPECT_EQ(host_->GetSampleRate(), 48000);
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kAsioSettings));
}

// A caption lies over its button and is hit first: its click counts as the button's.
TEST_F(AsioSettingsTest, TheButtonCaptionsTakeClicksForTheirButtons) {
    Start();
    Open(0);
    ASSERT_TRUE(Visible(ui::kFrame));
    plat::ScriptedFileDialogs dialogs;
    dialogs.Push({std::nullopt});
    Click(Id(ui::LoadCaption));
    EXPECT_EQ(dialogs.Requests().size(), 1u);
    Click(Id(ui::CancelCaption));
    EXPECT_FALSE(Visible(ui::kFrame));
    EXPECT_EQ(State(Id(ui::Cancel)), 0); // released
}

} // namespace
