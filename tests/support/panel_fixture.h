#pragma once
// The panel test kit: the application object on the headless display with the program's built
// packs (its GUI description and images), optionally connected to the simulated unit, driven
// only as a user would drive it: pointer and keys by element id through headless input, so
// that hit testing and the application's event routing take part. It reads back what a user
// sees (texts, states, visibility), the unit's request log and the messages shown, and checks
// that every control a panel binds has its element.
//
//     class MyPanelTest : public paneltest::PanelFixture {};
//     TEST_F(MyPanelTest, OkCloses) {
//         Start({.simulatedUnit = true});
//         Click(ids::MyFrame::kFrame + ids::MyFrame::Ok);
//         EXPECT_FALSE(Visible(ids::MyFrame::kFrame));
//     }

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "platform/controls/message_box.h"
#include "platform/net/net.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/sim/unit/sim_unit.h"
#include "tests/sim/unit_reads/unit_reads.h"
#include "tests/sim/unit_writes/unit_jobs.h"
#include "tests/sim/unit_writes/unit_writes.h"
#include "tests/support/app_harness.h"
#include "tests/support/temp_folder.h"
#include "tests/support/toolkit_classes.h"
#include "tests/support/unit_network.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/views/base_object.h"
#include "toolkit/views/text_line_object.h"

namespace paneltest {

using Bytes = std::vector<uint8_t>;

// The application with what it shows the user recorded: message numbers and help pages.
class RecordingApp : public app::Quenta2App {
public:
    using Quenta2App::Quenta2App;
    using Quenta2App::ShowMessage;
    int ShowMessage(int message, int icon, int buttons, const std::u16string& text,
                    const std::u16string& caption) override {
        messages.push_back(message);
        return Quenta2App::ShowMessage(message, icon, buttons, text, caption);
    }
    void OpenInBrowser(const std::string& address) override { opened.push_back(address); }
    // The cursor the user sees while every panel is reloaded (the long part of closing an editor).
    void ReloadPanels() override {
        cursorsAtReload.push_back(plat::GetCursor());
        Quenta2App::ReloadPanels();
    }

    std::vector<int> messages;
    std::vector<std::string> opened;
    std::vector<plat::Hcursor> cursorsAtReload;
    std::map<uintptr_t, int> timerFires; // by timer id, as the main window got them
};

struct StartOptions {
    // Connected over TCP loopback to the simulated unit, in working mode 1; else offline.
    bool simulatedUnit = false;
    // Null: the program's classes without the engine host (whose tests start the engine).
    const app::AppFactories* factories = nullptr;
};

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::string(QHD_BIN_DIR) + "/quentaHD.sys"))
            GTEST_SKIP() << "the packs are not built (target resources)";
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        testgui::RegisterToolkitClasses();
    }
    void TearDown() override {
        Stop();
        if (server_)
            server_->Stop();
        plat::net::SetFakeNetwork(std::nullopt);
        unsetenv("XDG_CONFIG_HOME");
    }

    // Woofer and tweeter on front left, then on front right (outputs 1 to 4), with the input
    // positions told their roles, as the speaker assignment leaves them.
    void AssignFrontSpeakers() {
        SetupModel& m = *App().GetModel();
        const int roles[2] = {1, 20};
        m.outputs[0]->AssignSpeaker(-1, 0, 0, 20, roles, 2, 0);
        m.outputs[1]->AssignSpeaker(-1, 1, 0, 1, roles, 2, 0);
        m.outputs[2]->AssignSpeaker(-1, 2, 32, 20, roles, 2, 0);
        m.outputs[3]->AssignSpeaker(-1, 3, 32, 1, roles, 2, 0);
        OutputChannel* outs[SetupModel::kOutputs];
        m.OutputArray(outs);
        for (auto& p : m.positions)
            p->UpdateRoles(outs, SetupModel::kOutputs);
    }

    // The main window's client area at width x height, as a size drag leaves it.
    void Resize(int32_t width, int32_t height) {
        plat::SetWindowPos(App().GetHwnd(), 0, 0, 0, width, height, plat::swp::NoMove | plat::swp::NoZOrder);
        plat::Rect client;
        plat::GetClientRect(App().GetHwnd(), &client);
        App().OnSize(plat::sizeType::Restored, client.Width(), client.Height());
        plat::headless::Pump();
    }

    void Start(const StartOptions& options = {}) {
        plat::WindowClass cls;
        cls.name = "test.panel.main";
        cls.proc = &MainWindowProc;
        plat::RegisterClass(cls);
        mainWindow_ =
            plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow, 0, 0,
                                 1020, 600, 0, 0, nullptr);
        app::AppOptions o;
        o.view.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
        o.dataHome = home_ / "data";
        o.factories = options.factories ? options.factories : &apptest::NoEngineFactories();
        app_ = std::make_unique<RecordingApp>(mainWindow_, o);
        Current() = app_.get();
        ASSERT_EQ(app_->StartupResult(), 0);
        if (options.simulatedUnit) {
            server_ = std::make_unique<sim::SimUnitTcpServer>(unit_);
            ASSERT_TRUE(server_->Start(0));
            testnet::UseSimulatedUnitNetwork();
            ASSERT_TRUE(apptest::ConnectToSimulatedUnit(*app_, server_->Port()));
        }
        // As the program's loop does after the first paint: every panel made.
        app_->MakeWaitingPanels();
        plat::headless::Pump();
        app_->messages.clear();
    }
    // Ends the application (also to look at what a restart finds).
    void Stop() {
        plat::ReleaseCapture();
        Current() = nullptr;
        app_.reset();
        if (mainWindow_)
            plat::DestroyWindow(mainWindow_);
        mainWindow_ = 0;
        plat::headless::Pump();
    }

    RecordingApp& App() { return *app_; }

    // ---- input by element id, through hit testing and routing ----
    // A click in the middle of the element (offset by dx, dy). The clock moves on first, so
    // that two clicks in a row are two clicks, not a double click.
    void Click(int32_t id, int32_t dx = 0, int32_t dy = 0, int button = 1) {
        const plat::Point p = Middle(id, dx, dy);
        plat::headless::RunFor(plat::GetDoubleClickTime() + 1);
        plat::headless::Click(button, p.x, p.y);
        plat::headless::Pump();
    }
    // Press in the middle of the element, move by (dx, dy) in steps, release there.
    void Drag(int32_t id, int32_t dx, int32_t dy, int button = 1) { DragFrom(id, 0, 0, dx, dy, button); }
    // A drag that starts off the element's middle by (fromDx, fromDy): a handle on a chart.
    void DragFrom(int32_t id, int32_t fromDx, int32_t fromDy, int32_t dx, int32_t dy, int button = 1) {
        const plat::Point p = Middle(id, fromDx, fromDy);
        plat::headless::RunFor(plat::GetDoubleClickTime() + 1);
        plat::headless::MoveMouse(p.x, p.y);
        plat::headless::PressButton(button, p.x, p.y);
        plat::headless::Pump();
        constexpr int kSteps = 4;
        for (int i = 1; i <= kSteps; ++i) {
            plat::headless::MoveMouse(p.x + dx * i / kSteps, p.y + dy * i / kSteps);
            plat::headless::Pump();
        }
        plat::headless::ReleaseButton(button, p.x + dx, p.y + dy);
        plat::headless::Pump();
    }
    // The pointer over the element, without a button.
    void Hover(int32_t id, int32_t dx = 0, int32_t dy = 0) {
        const plat::Point p = Middle(id, dx, dy);
        plat::headless::MoveMouse(p.x, p.y);
        plat::headless::Pump();
    }
    // The pointer over the element, its move queued and not yet handled.
    void QueueHover(int32_t id) {
        const plat::Point p = Middle(id);
        plat::headless::MoveMouse(p.x, p.y);
    }
    // notches: positive away from the user.
    void Wheel(int32_t id, int notches) {
        const plat::Point p = Middle(id);
        plat::headless::Wheel(120 * notches, p.x, p.y);
        plat::headless::Pump();
    }
    // A key down and up, to the window that has the keyboard focus.
    void Key(uint32_t vk, char32_t ch = 0) {
        plat::headless::TypeKey(vk, ch);
        plat::headless::Pump();
    }
    // Characters as a keyboard types them: each with its key code, as edit boxes take no key
    // without one (characters without a key of their own come on the space bar).
    void Type(const std::u16string& text) {
        for (char16_t c : text)
            plat::headless::TypeKey(KeyOf(c), c);
        plat::headless::Pump();
    }
    // The name some panel tests know it by.
    void TypeText(const std::u16string& text) { Type(text); }
    static uint32_t KeyOf(char16_t c) {
        return c >= u'a' && c <= u'z'   ? static_cast<uint32_t>(c - u'a' + 'A')
               : c >= u'A' && c <= u'Z' ? static_cast<uint32_t>(c)
               : c >= u'0' && c <= u'9' ? static_cast<uint32_t>(c)
               : c == u'-'              ? plat::vk::OemMinus
               : c == u'.'              ? plat::vk::OemPeriod
                                        : plat::vk::Space;
    }
    // Lets the main window's timers that fall due within ms fire.
    void RunFor(uint32_t ms) { plat::headless::RunFor(ms); }

    // ---- what the user sees ----
    toolkit::BaseObject* View(int32_t id) const {
        std::vector<toolkit::ObjectsWnd*> views;
        app_->FindViewsById(id, &views);
        for (toolkit::ObjectsWnd* v : views)
            if (auto* b = dynamic_cast<toolkit::BaseObject*>(v))
                return b;
        return nullptr;
    }
    std::u16string Text(int32_t id) const {
        std::vector<toolkit::ObjectsWnd*> views;
        app_->FindViewsById(id, &views);
        for (toolkit::ObjectsWnd* v : views)
            if (auto* t = dynamic_cast<toolkit::TextLineObject*>(v))
                return t->GetRecord().text;
        return u"<no text line>";
    }
    int State(int32_t id) const {
        toolkit::BaseObject* v = View(id);
        return v ? v->GetState() : -1;
    }
    toolkit::InterfaceUI* Frame(int32_t id) const {
        for (toolkit::InterfaceUI* f : app_->GetFrames())
            if (f->GetId() == id)
                return f;
        return nullptr;
    }
    // A frame is seen when it is visible; a view when it and its frame are.
    bool Visible(int32_t id) const {
        if (toolkit::InterfaceUI* frame = Frame(id))
            return frame->IsVisible();
        toolkit::BaseObject* v = View(id);
        if (!v || !v->IsVisible())
            return false;
        toolkit::InterfaceUI* frame = v->GetFrame();
        return !frame || frame->IsVisible();
    }

    // ---- the unit and the messages ----
    std::vector<Bytes> Requests() const { return unit_.Requests(); }
    size_t RequestCount() const { return unit_.Requests().size(); }
    std::vector<Bytes> RequestsSince(size_t from) const { return apptest::RequestsSince(unit_, from); }
    // The numbers of the messages shown since Start, in order.
    const std::vector<int>& Messages() const { return app_->messages; }

    // Every control the slot's panel bound reaches an element of the description of its type.
    ::testing::AssertionResult EveryBoundControlHasItsElement(app::PanelSlot slot) const {
        const auto* panel = dynamic_cast<const app::KitPanel*>(app_->Panel(slot));
        if (!panel)
            return ::testing::AssertionFailure() << "slot " << slot << " holds no panel on the kit";
        return BoundControlsHaveElements(panel->GetKit());
    }
    static ::testing::AssertionResult BoundControlsHaveElements(const app::PanelKit& kit) {
        const std::vector<int32_t> missing = kit.MissingElements();
        if (missing.empty())
            return ::testing::AssertionSuccess();
        // Hexadecimal ids, as the frames write them in their comments.
        char text[32];
        std::snprintf(text, sizeof text, "panel %#x", static_cast<unsigned>(kit.Base()));
        std::string message = std::string(text) + " binds controls without their element:";
        for (int32_t id : missing) {
            std::snprintf(text, sizeof text, " %#x", static_cast<unsigned>(id));
            message += text;
        }
        return ::testing::AssertionFailure() << message;
    }

    sim::SimUnit& Unit() { return unit_; }
    // What the unit's reads answer.
    sim::UnitReads& Reads() { return reads_; }
    // The unit's measurement jobs: how they run, and the starts it took.
    sim::UnitJobs& Jobs() { return jobs_; }
    TempFolder& Home() { return home_; }
    plat::RecordingMessageBoxes& Boxes() { return boxes_; }

private:
    static RecordingApp*& Current() {
        static RecordingApp* current = nullptr;
        return current;
    }
    // The program's main window procedure in short: timers and menu commands reach the
    // application, as they do in the program.
    static plat::LResult MainWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam,
                                        plat::LParam lParam) {
        RecordingApp* a = Current();
        if (a && a->GetHwnd() == hwnd) {
            if (msg == plat::wm::Timer) {
                ++a->timerFires[wParam];
                a->OnTimer(wParam, lParam);
                return 0;
            }
            if (msg == plat::wm::Command && plat::HiWord(wParam) == 0) {
                a->OnMenuCommand(plat::LoWord(wParam));
                return 0;
            }
        }
        return plat::DefWindowProc(hwnd, msg, wParam, lParam);
    }
    plat::Point Middle(int32_t id, int32_t dx = 0, int32_t dy = 0) const {
        toolkit::BaseObject* view = View(id);
        EXPECT_NE(view, nullptr) << "no view with id 0x" << std::hex << id;
        if (!view)
            return {};
        const plat::RectF r = view->GetRect();
        plat::Point p{static_cast<int32_t>(r.x + r.width / 2) + dx,
                      static_cast<int32_t>(r.y + r.height / 2) + dy};
        if (view->AsFrame())
            p = {static_cast<int32_t>(r.width / 2) + dx, static_cast<int32_t>(r.height / 2) + dy};
        toolkit::InterfaceUI* frame = view->AsFrame() ? view->AsFrame() : view->GetFrame();
        plat::ClientToScreen(frame->GetHwnd(), &p);
        return p;
    }

    TempFolder home_;
    plat::RecordingMessageBoxes boxes_;
    sim::SimUnit unit_;
    sim::UnitReads reads_{unit_};
    sim::UnitWrites writes_{unit_, reads_};
    sim::UnitJobs jobs_{unit_};
    std::unique_ptr<sim::SimUnitTcpServer> server_;
    plat::Hwnd mainWindow_ = 0;
    std::unique_ptr<RecordingApp> app_;
};

} // namespace paneltest
