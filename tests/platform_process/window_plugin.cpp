// A library that keeps a window of its own, as the engine library does, for the test that
// the program's message loop serves it.

#include "platform/thread/event.h"
#include "platform/window/window.h"

using namespace plat;

namespace {
int g_seen = 0;

LResult PluginWindowProc(Hwnd h, uint32_t msg, WParam w, LParam l) {
    if (msg == wm::App + 5 || msg == wm::Timer) {
        ++g_seen;
        return 0;
    }
    return DefWindowProc(h, msg, w, l);
}
} // namespace

extern "C" {
__attribute__((visibility("default"))) Hwnd PluginStart() {
    WindowClass c;
    c.name = "plugin.hidden.window";
    c.proc = PluginWindowProc;
    RegisterClass(c);
    Hwnd h = CreateWindowEx(0, c.name, "", ws::Disabled, 0, 0, 0, 0, kHwndMessage, 0, nullptr);
    PostMessage(h, wm::App + 5, 0, 0);
    SetTimer(h, 1, 10);
    return h;
}
__attribute__((visibility("default"))) int PluginSeen() { return g_seen; }
__attribute__((visibility("default"))) uint32_t PluginThreadId() { return CurrentThreadId(); }
}
