// In-process fake devices: a registry of simulated endpoints, one input queue per open handle.
#include "platform/hid/hid_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace plat::hid {

namespace {

// One queue per open handle, shared by the FakeDevice that reads it and the FakeHandle that feeds
// it. mu guards every field, and cv is signalled when a report arrives or either flag turns true.
struct InputQueue {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::vector<uint8_t>> reports;
    bool closed = false; // closed by the host: nothing more is read
    bool gone = false;   // unplugged: reports already queued can still be read, as on hidraw

    // The flag changes under mu, so a reader that has just tested its condition cannot miss the
    // wake-up. Neither flag is ever reset, so calling this twice does no harm.
    void Shut(bool unplugged) {
        std::lock_guard lock(mu);
        (unplugged ? gone : closed) = true;
        cv.notify_all();
    }
};

} // namespace

// Shared state of one simulated device. mu guards endpoint, removed, writeError and queues; info
// is filled in before the device is registered and only read afterwards, so it is read without mu.
struct FakeHandle {
    DeviceInfo info;
    std::shared_ptr<FakeEndpoint> endpoint;
    std::mutex mu;
    bool removed = false;
    int writeError = 0;
    // Weak, so a queue lives only as long as the FakeDevice that owns it; expired entries are
    // skipped on push and pruned on the next open.
    std::vector<std::weak_ptr<InputQueue>> queues;
};

namespace {

constexpr char kFakePrefix[] = "fake:";

// mu guards devices and nextId. fakeOnly is atomic because it is read and set without mu.
struct Registry {
    std::mutex mu;
    std::vector<std::shared_ptr<FakeHandle>> devices;
    unsigned nextId = 1;
    std::atomic<bool> fakeOnly{false};
};

Registry& Reg() {
    static Registry reg;
    return reg;
}

class FakeDevice final : public Device {
public:
    FakeDevice(std::shared_ptr<FakeHandle> dev, std::shared_ptr<InputQueue> queue)
        : dev_(std::move(dev)), queue_(std::move(queue)) {}
    ~FakeDevice() override { Close(); }

    // Runs the endpoint's handler on the caller's thread, so the time-out is unused. The queue's
    // lock is released before the device's is taken; FakePushInput nests them as device, then
    // queue, and the opposite nesting here could deadlock.
    int Write(const uint8_t* data, size_t len, int) override {
        if (len == 0)
            return kErrIo;
        {
            std::lock_guard lock(queue_->mu);
            if (queue_->closed || queue_->gone)
                return kErrClosed;
        }
        std::shared_ptr<FakeEndpoint> endpoint;
        {
            std::lock_guard lock(dev_->mu);
            if (dev_->removed)
                return kErrClosed;
            if (dev_->writeError)
                return dev_->writeError;
            // The copied pointer keeps the endpoint alive through the call below, even if
            // RemoveFakeDevice drops the handle's reference meanwhile.
            endpoint = dev_->endpoint;
        }
        // No lock held: the endpoint may answer at once through FakePushInput.
        endpoint->OnHostWrite(data, len);
        return static_cast<int>(len);
    }

    // A negative timeoutMs waits without limit, and 0 only checks the current state. The predicate
    // also absorbs spurious wake-ups.
    int Read(uint8_t* buf, size_t cap, int timeoutMs) override {
        std::unique_lock lock(queue_->mu);
        auto ready = [this] { return queue_->closed || queue_->gone || !queue_->reports.empty(); };
        if (timeoutMs < 0) {
            queue_->cv.wait(lock, ready);
        } else if (!queue_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
            return kErrTimeout;
        }
        // A host close wins over queued reports, while an unplugged device keeps delivering until
        // its queue is empty. With two reports queued at unplug, two reads succeed and the third
        // returns kErrClosed.
        if (queue_->closed || queue_->reports.empty())
            return kErrClosed;
        std::vector<uint8_t> report = std::move(queue_->reports.front());
        queue_->reports.pop_front();
        // A report longer than cap is cut and its rest is lost, since it has already left the
        // queue: 65 bytes read with cap 8 return 8 and drop 57.
        size_t n = report.size() < cap ? report.size() : cap;
        std::copy(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(n), buf);
        return static_cast<int>(n);
    }

    void Close() override { queue_->Shut(false); }

private:
    std::shared_ptr<FakeHandle> dev_;
    std::shared_ptr<InputQueue> queue_;
};

} // namespace

std::shared_ptr<FakeHandle> AddFakeDevice(DeviceInfo info, std::shared_ptr<FakeEndpoint> endpoint) {
    auto dev = std::make_shared<FakeHandle>();
    dev->endpoint = std::move(endpoint);
    Registry& reg = Reg();
    std::lock_guard lock(reg.mu);
    // The first device without a path becomes "fake:1". A path given by the caller is kept and
    // uses up no number.
    if (info.path.empty())
        info.path = kFakePrefix + std::to_string(reg.nextId++);
    dev->info = std::move(info);
    reg.devices.push_back(dev);
    return dev;
}

void FakePushInput(const std::shared_ptr<FakeHandle>& dev, const uint8_t* data, size_t len) {
    std::lock_guard lock(dev->mu);
    if (dev->removed)
        return;
    for (auto& weak : dev->queues) {
        auto queue = weak.lock();
        if (!queue)
            continue;
        std::lock_guard qlock(queue->mu);
        if (queue->closed || queue->gone)
            continue;
        queue->reports.emplace_back(data, data + len);
        queue->cv.notify_all();
    }
}

void RemoveFakeDevice(const std::shared_ptr<FakeHandle>& dev) {
    {
        Registry& reg = Reg();
        std::lock_guard lock(reg.mu);
        std::erase(reg.devices, dev);
    }
    std::vector<std::weak_ptr<InputQueue>> queues;
    // Declared outside the locked block so that the endpoint's last reference, if this is it, is
    // released after dev->mu is unlocked.
    std::shared_ptr<FakeEndpoint> endpoint;
    {
        std::lock_guard lock(dev->mu);
        dev->removed = true;
        queues.swap(dev->queues);
        // Endpoints usually keep their own handle to push input; dropping ours breaks that cycle.
        endpoint = std::move(dev->endpoint);
    }
    for (auto& weak : queues)
        if (auto queue = weak.lock())
            queue->Shut(true);
}

std::string FakePath(const std::shared_ptr<FakeHandle>& dev) {
    return dev->info.path;
}

void SetFakeOnly(bool fakeOnly) {
    Reg().fakeOnly = fakeOnly;
}

void FakeSetWriteError(const std::shared_ptr<FakeHandle>& dev, int error) {
    std::lock_guard lock(dev->mu);
    dev->writeError = error;
}

namespace detail {

bool FakeOnly() {
    return Reg().fakeOnly;
}

bool IsFakePath(const std::string& path) {
    return path.rfind(kFakePrefix, 0) == 0;
}

std::vector<DeviceInfo> EnumerateFake(DeviceClass cls) {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mu);
    std::vector<DeviceInfo> out;
    for (auto& dev : reg.devices)
        if (dev->info.deviceClass == cls)
            out.push_back(dev->info);
    return out;
}

// Looks the path up under the registry lock, then attaches a new queue under the device's own
// lock. If several devices share a path, the last one registered is opened.
std::unique_ptr<Device> OpenFake(const std::string& path, int* error) {
    std::shared_ptr<FakeHandle> dev;
    {
        Registry& reg = Reg();
        std::lock_guard lock(reg.mu);
        for (auto& d : reg.devices)
            if (d->info.path == path)
                dev = d;
    }
    if (!dev) {
        if (error)
            *error = ENOENT;
        return nullptr;
    }
    auto queue = std::make_shared<InputQueue>();
    {
        std::lock_guard lock(dev->mu);
        // The device may have been removed between the two locks. Testing removed and adding the
        // queue under one lock means RemoveFakeDevice either finds this queue and shuts it, or the
        // open fails here.
        if (dev->removed) {
            if (error)
                *error = ENOENT;
            return nullptr;
        }
        std::erase_if(dev->queues, [](const std::weak_ptr<InputQueue>& q) { return q.expired(); });
        dev->queues.push_back(queue);
    }
    if (error)
        *error = 0;
    return std::make_unique<FakeDevice>(std::move(dev), std::move(queue));
}

} // namespace detail
} // namespace plat::hid
