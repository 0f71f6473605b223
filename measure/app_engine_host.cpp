/*
 * Wraps AudioEngineHost in the interface the application knows: the constructor packs folder,
 * start mode and message callbacks into the services record, StartNext translates each start step,
 * and EngineHostOf leads from the application back to the inner host.
 */
#include "measure/app_engine_host.h"

#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "platform/controls/message_box.h"

#include <cstdio>

namespace measure {

AppEngineHost::AppEngineHost(app::Quenta2App* application, const std::string& folder, bool startLater)
    : startLater_(startLater) {
    AudioEngineHost::Services services;
    services.folder = folder;
    services.startLater = startLater;
    services.note = [](const std::string& text) { std::fprintf(stderr, "quentaHD: %s\n", text.c_str()); };
    if (application) {
        // Both callbacks keep the bare application pointer, so the application has to outlive the
        // calls made through them. Without an application they stay empty.
        services.showMessage = [application](int id) { application->ShowMessage(id, app::kIconWarning, 0); };
        services.showError = [application](const std::string& text) {
            plat::MessageBox(application->GetHwnd(), Utf8ToUtf16(text), u"Error",
                             plat::mb::Ok | plat::mb::IconError);
        };
    }
    host_ = std::make_unique<AudioEngineHost>(std::move(services));
}

AppEngineHost::~AppEngineHost() = default;

app::EngineHost::StartStep AppEngineHost::StartNext() {
    switch (host_->StartNext()) {
    case AudioEngineHost::StartStep::More:
        return StartStep::More;
    case AudioEngineHost::StartStep::Done:
        return StartStep::Done;
    default:
        // An inner step without a case of its own counts as a failure here.
        return StartStep::Failed;
    }
}

// The cast yields null for a host of another class, so callers have to test the result.
AudioEngineHost* EngineHostOf(const app::Quenta2App* application) {
    auto* own = application ? dynamic_cast<AppEngineHost*>(application->GetEngineHost()) : nullptr;
    return own ? &own->Host() : nullptr;
}

} // namespace measure

namespace app {

EngineHost* MakeEngineHost(Quenta2App* application) {
    // The program shows its window first and starts the engine afterwards.
    return new measure::AppEngineHost(application, {}, true);
}

} // namespace app
