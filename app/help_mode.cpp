// Help mode, the help page of a topic, and the hit test panels use on views.

#include "app/language_manager.h"
#include "app/quenta2_app.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/views/base_object.h"

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace app {

namespace {

// The address, with its terminator, fits in 500 UTF-16 units.
constexpr size_t kMaxHelpAddress = 499;

// The docked panels whose covers follow help mode, in the order they are told.
constexpr PanelSlot kCoveredPanels[] = {kMenuBar,     kCarMap,          kDeviceInfo,
                                        kChannelMap,  kGeneralSettings, kSourceSettings,
                                        kGainChannel, kEqMain,          kFilterMain};

} // namespace

void Quenta2App::SetHelpMode(int on) {
    helpMode_ = on;
    for (PanelSlot slot : kCoveredPanels)
        TellPanel(slot, &OverlayService::SetOverlay, 0);
}

void Quenta2App::RefreshPanels(int32_t helpAreaId) {
    for (PanelSlot slot : kCoveredPanels)
        TellPanel(slot, &OverlayService::UpdateHelpHover, helpAreaId);
}

std::string Quenta2App::PercentEncode(std::u16string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : Utf16ToUtf8(text)) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string Quenta2App::HelpTopicAddress(const char16_t* key) {
    if (!key)
        return {};
    // The help pages live on the maker's web site: the setting HelpHost, else the update
    // service's host.
    char16_t buffer[256] = {};
    GetRegistryString(u"HelpHost", buffer, 256);
    std::string host = Utf16ToUtf8(buffer);
    if (host.empty())
        host = UpdateServiceHost();
    if (host.empty())
        return {};
    LanguageManager* languages = LanguageManager::Instance();
    const std::u16string language = languages ? languages->GetLanguageCode(-1) : u"en";
    // The language code comes from a language pack: encoded, it stays one query value.
    const std::string address = "http://" + host +
                                "/index.php?r=extern/help&model=" + std::to_string(kModelNumber) +
                                "&lang=" + PercentEncode(language) + "&index=" + PercentEncode(key);
    // A cut address would open another page than the topic's.
    return address.size() <= kMaxHelpAddress ? address : std::string();
}

void Quenta2App::OpenHelpTopic(const char16_t* key) {
    const std::string address = HelpTopicAddress(key);
    if (!address.empty())
        OpenInBrowser(address);
    SetHelpMode(0);
}

// The desktop's opener, run by argv (no shell). It may wait for the browser, so it is
// reaped off the GUI thread.
void Quenta2App::OpenInBrowser(const std::string& address) {
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::fprintf(stderr, "quentaHD: xdg-open could not be started for the help page\n");
        return;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

int Quenta2App::IsPointInView(int x, int y, int32_t elementId) const {
    std::vector<toolkit::ObjectsWnd*> views;
    if (FindViewsById(elementId, &views) == 0)
        return 0;
    toolkit::ObjectsWnd* view = views.front();
    plat::RectF r;
    if (toolkit::InterfaceUI* frame = view->AsFrame())
        r = frame->GetRect();
    else if (auto* object = dynamic_cast<toolkit::BaseObject*>(view))
        r = object->GetRect();
    else
        return 0;
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    return px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height ? 1 : 0;
}

} // namespace app
