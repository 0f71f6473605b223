#pragma once
// The program's application for a panel benchmark: on the headless display, in a main window
// of the design size, with settings and data folders of its own (removed at the end) and the
// fonts the tests draw with; no audio engine, since the benchmark feeds the panel itself.
// The including target defines QHD_BIN_DIR (the program folder) and QHD_SOURCE_DIR.

#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "platform/draw/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "toolkit/controllers/controller_classes.h"
#include "toolkit/controllers/text_controller_classes.h"
#include "toolkit/graphics/graphic_classes.h"
#include "toolkit/views/text_view_classes.h"
#include "toolkit/views/view_classes.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace benchsupport {

class AppBench {
public:
    // windowClass: the main window's class name, one per benchmark program.
    explicit AppBench(const char* windowClass) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qhd-bench-XXXXXX").string();
        if (const char* made = mkdtemp(pattern.data()))
            folder_ = made;
        setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
        plat::UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf");
        // The view and controller classes the program registers at its start.
        toolkit::RegisterValueViewClasses();
        toolkit::RegisterValueControllerClasses();
        toolkit::RegisterTextViewClasses();
        toolkit::RegisterTextControllerClasses();
        toolkit::RegisterGraphicClasses();
        plat::WindowClass cls;
        cls.name = windowClass;
        cls.proc = &plat::DefWindowProc;
        plat::RegisterClass(cls);
        window_ = plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow, 0,
                                       0, 1020, 600, 0, 0, nullptr);
        app::AppOptions options;
        options.view.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
        options.dataHome = folder_ + "/data";
        static const app::AppFactories factories = [] {
            app::AppFactories f = app::BuiltInFactories();
            f.engineHost = nullptr;
            return f;
        }();
        options.factories = &factories;
        application_ = std::make_unique<app::Quenta2App>(window_, options);
    }
    ~AppBench() {
        application_.reset();
        plat::DestroyWindow(window_);
        plat::headless::Pump();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    AppBench(const AppBench&) = delete;
    AppBench& operator=(const AppBench&) = delete;

    app::Quenta2App& App() { return *application_; }
    bool Started() const { return !folder_.empty() && application_->StartupResult() == 0; }

private:
    std::string folder_;
    plat::Hwnd window_ = 0;
    std::unique_ptr<app::Quenta2App> application_;
};

} // namespace benchsupport
