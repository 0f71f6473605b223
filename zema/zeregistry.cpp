#include "zema/zeregistry.h"

#include <mutex>
#include <vector>

#include "platform/window/window.h"

namespace {

class PlatStationWindows : public StationWindows {
public:
    bool IsLive(uint32_t window) override { return plat::IsWindow(window); }
    void Post(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) override {
        plat::PostMessage(window, message, wParam, static_cast<plat::LParam>(lParam));
    }
};

PlatStationWindows g_windows;

// The registry block of this process; every station of the process shares it.
struct ProcessTable {
    std::mutex lock;
    std::vector<uint8_t> bytes;
};
ProcessTable g_table;

class ProcessBlock : public SharedBlock {
public:
    explicit ProcessBlock(size_t size) : size_(size) {
        std::lock_guard<std::mutex> g(g_table.lock);
        if (g_table.bytes.size() != size_) g_table.bytes.assign(size_, 0);
    }
    bool Lock() override {
        g_table.lock.lock();
        if (g_table.bytes.size() != size_) g_table.bytes.assign(size_, 0);
        return true;
    }
    void Unlock() override { g_table.lock.unlock(); }
    uint8_t* View() override { return g_table.bytes.data(); }
    size_t Size() const override { return size_; }
    void LastUserLeft() override { std::fill(g_table.bytes.begin(), g_table.bytes.end(), 0); }

private:
    size_t size_;
};

}  // namespace

std::unique_ptr<StationMap> OpenStationRegistry(uint32_t slots) {
    return std::make_unique<StationMap>(std::make_unique<ProcessBlock>(StationMapSize(slots)), &g_windows, &GetHostId);
}

uint32_t StationWindowHandle(plat::Hwnd window) { return window; }
