#pragma once
// The application's engine host: the measurement side's AudioEngineHost, started from the
// program folder when the application object is built, with its messages shown through the
// application.

#include <memory>
#include <string>

#include "app/panel_table.h"
#include "measure/audio_engine_host.h"

namespace measure {

class AppEngineHost final : public app::EngineHost {
public:
    // folder: where the engine and its modules lie; empty: the program folder. startLater:
    // the engine is only loaded here and started by StartNext.
    AppEngineHost(app::Quenta2App* application, const std::string& folder = {}, bool startLater = false);
    ~AppEngineHost() override;

    bool IsLoaded() const override { return startLater_ ? host_->IsBound() : host_->IsLoaded(); }
    StartStep StartNext() override;
    AudioEngineHost& Host() { return *host_; }

private:
    std::unique_ptr<AudioEngineHost> host_;
    bool startLater_ = false;
};

// The engine host of an application, null when it has none or another kind.
AudioEngineHost* EngineHostOf(const app::Quenta2App* application);

} // namespace measure
