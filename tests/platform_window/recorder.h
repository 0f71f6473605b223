/*
 * Gives window tests a recording window procedure and a fixture around it. The procedure appends
 * each message to one shared log under a mutex, offers it to the handler the test has installed,
 * and falls back to DefWindowProc when that handler gives no answer. Tests act on windows and then
 * read filtered copies of the log. The log and the handler are shared by the whole process, so
 * teardown empties both, after the tracked windows are destroyed and before their classes are
 * unregistered.
 */
#pragma once
// A window class whose procedure records every message and lets a test answer some of them.

#include "platform/thread/event.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace testwin {

// Where l is the address of a structure, only the address is kept; read the structure inside a
// handler, while the message is being handled.
struct Record {
    plat::Hwnd hwnd;
    uint32_t msg;
    plat::WParam w;
    plat::LParam l;
    uint32_t thread;
};

using Handler = std::function<std::optional<plat::LResult>(plat::Hwnd, uint32_t, plat::WParam, plat::LParam)>;

inline std::mutex& LogLock() {
    static std::mutex m;
    return m;
}
inline std::vector<Record>& Log() {
    static std::vector<Record> log;
    return log;
}
// LogLock() does not cover the handler, so set it before starting threads that may run the
// procedure.
inline Handler& CurrentHandler() {
    static Handler h;
    return h;
}

inline plat::LResult RecordingProc(plat::Hwnd h, uint32_t msg, plat::WParam w, plat::LParam l) {
    {
        // The lock ends with this block, because the handler may call Messages() or send a message
        // that enters this procedure again, and std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(LogLock());
        Log().push_back(Record{h, msg, w, l, plat::CurrentThreadId()});
    }
    // An answer of 0 still counts as an answer; only nullopt goes on to DefWindowProc.
    if (CurrentHandler())
        if (auto r = CurrentHandler()(h, msg, w, l))
            return *r;
    return plat::DefWindowProc(h, msg, w, l);
}

// Messages of one window (or all with 0) restricted to the given numbers, in order.
inline std::vector<Record> Messages(plat::Hwnd h, std::initializer_list<uint32_t> only = {}) {
    std::lock_guard<std::mutex> lock(LogLock());
    std::vector<Record> out;
    for (const Record& r : Log()) {
        if (h != 0 && r.hwnd != h)
            continue;
        if (only.size() && std::find(only.begin(), only.end(), r.msg) == only.end())
            continue;
        out.push_back(r);
    }
    return out;
}

inline std::vector<uint32_t> Codes(const std::vector<Record>& rs) {
    std::vector<uint32_t> out;
    for (const Record& r : rs)
        out.push_back(r.msg);
    return out;
}

inline void ClearLog() {
    std::lock_guard<std::mutex> lock(LogLock());
    Log().clear();
}

class WindowTest : public ::testing::Test {
protected:
    static constexpr const char* kClass = "test.recording";
    static constexpr const char* kPlainClass = "test.plain"; // no double clicks

    void SetUp() override {
        plat::WindowClass c;
        c.name = kClass;
        c.style = plat::cs::DblClks;
        c.proc = RecordingProc;
        c.cursor = plat::LoadCursor(plat::idc::Arrow);
        plat::RegisterClass(c);
        c.name = kPlainClass;
        c.style = 0;
        c.cursor = plat::LoadCursor(plat::idc::Hand);
        plat::RegisterClass(c);
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        ClearLog();
    }

    void TearDown() override {
        plat::ReleaseCapture();
        // Newest first, so children go before their parents. Windows the test already destroyed
        // are skipped, as are those of other threads, which DestroyWindow refuses.
        for (auto it = created_.rbegin(); it != created_.rend(); ++it)
            if (plat::IsWindow(*it) && plat::GetWindowThreadId(*it) == plat::CurrentThreadId())
                plat::DestroyWindow(*it);
        plat::headless::Pump();
        // The static handler outlives the test, while its lambda may refer to the test's locals.
        CurrentHandler() = nullptr;
        ClearLog();
        plat::UnregisterClass(kClass);
        plat::UnregisterClass(kPlainClass);
    }

    // The rectangle gives edges, the call wants a size: {100, 50, 600, 450} becomes 500 by 400 at
    // (100, 50).
    plat::Hwnd Top(plat::Rect r, const char* cls = kClass, uint32_t style = plat::ws::Visible) {
        return Track(plat::CreateWindowEx(0, cls, "top", style, r.left, r.top, r.Width(), r.Height(), 0, 0, nullptr));
    }
    plat::Hwnd Child(plat::Hwnd parent, plat::Rect r, const char* cls = kClass) {
        return Track(plat::CreateWindowEx(0, cls, "child", plat::ws::Child | plat::ws::Visible, r.left, r.top, r.Width(),
                                          r.Height(), parent, 0, nullptr));
    }
    plat::Hwnd MessageOnly() {
        return Track(plat::CreateWindowEx(0, kClass, "", plat::ws::Disabled, 0, 0, 0, 0, plat::kHwndMessage, 0, nullptr));
    }
    plat::Hwnd Track(plat::Hwnd h) {
        EXPECT_NE(h, 0u);
        created_.push_back(h);
        return h;
    }

    std::vector<plat::Hwnd> created_;
};

} // namespace testwin
