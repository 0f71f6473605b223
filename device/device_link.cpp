#include "device/device_link.h"

#include "device/usb_device_finder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>

namespace device {

namespace {

constexpr int kReaderPollMs = 20;
constexpr int kReadChunk = 1024;
// The longest single wait of ReceiveWait on the medium; the caller loops to its deadline.
constexpr int64_t kDirectWaitSliceUs = 1000000;
constexpr int kDrainReads = 64;
constexpr int kMediumWaitMs = 5000;
constexpr int kSocketTries = 11;
constexpr int kConnectTries = 4;
constexpr int kConnectTriesExtended = 6;
constexpr int kRetryPauseMs = 1000;
// A connect that the peer neither accepts nor refuses ends after this time.
constexpr int kConnectTimeoutMs = 5000;

// The unit devices the links of this program hold.
std::mutex g_heldUsbMutex;
std::set<std::string> g_heldUsbPaths;

void ReleaseUsbPath(const std::string& path) {
    if (path.empty())
        return;
    std::lock_guard<std::mutex> lock(g_heldUsbMutex);
    g_heldUsbPaths.erase(path);
}

} // namespace

DeviceLink::DeviceLink()
    : pause_([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      usbHardwareId_(kUnitHardwareId),
      usbOpener_([](const std::string& path, int* error) { return plat::hid::Open(path, error); }) {}

DeviceLink::~DeviceLink() {
    Stop(true);
}

bool DeviceLink::Start(std::function<void()> onReceive) {
    if (!onReceive || reader_.joinable() || writer_.joinable())
        return false;
    onReceive_ = std::move(onReceive);
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        stopWriter_ = stopReader_ = writerWork_ = false;
    }
    writer_ = std::thread(&DeviceLink::WriterThread, this);
    readerRunning_ = true;
    reader_ = std::thread(&DeviceLink::ReaderThread, this);
    return true;
}

void DeviceLink::Stop(bool join) {
    if (join) {
        {
            std::lock_guard<std::mutex> lock(threadMutex_);
            stopReader_ = stopWriter_ = true;
        }
        threadCv_.notify_all();
        // Releasing the medium first wakes a reader blocked on it.
        Close();
        if (reader_.joinable())
            reader_.join();
        if (writer_.joinable())
            writer_.join();
        readerRunning_ = false;
    }
    Close();
    // The session that owns the callback may be going away.
    onReceive_ = nullptr;
}

bool DeviceLink::OpenUsb() {
    if (open_.load())
        return false;
    // The first unit no other link holds, claimed before it is opened.
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_heldUsbMutex);
        UsbDeviceFinder finder;
        if (!finder.IsPresent(plat::hid::DeviceClass::Hid, usbHardwareId_,
                              [](const std::string& p) { return g_heldUsbPaths.count(p) != 0; })) {
            lastUsbOpenFailure_ = UsbOpenFailure::NotFound;
            return false;
        }
        path = finder.DevicePath();
        g_heldUsbPaths.insert(path);
    }
    int error = 0;
    std::unique_ptr<plat::hid::Device> device = usbOpener_(path, &error);
    if (!device) {
        ReleaseUsbPath(path);
        // Listed but not openable: without the rights to its node, or gone in between.
        lastUsbOpenFailure_ = error == EACCES || error == EPERM ? UsbOpenFailure::NoPermission
                              : error == ENOENT || error == ENODEV || error == ENXIO
                                  ? UsbOpenFailure::NotFound
                                  : UsbOpenFailure::OpenFailed;
        Close();
        return false;
    }
    lastUsbOpenFailure_ = UsbOpenFailure::None;
    {
        std::lock_guard<std::mutex> lock(mediumMutex_);
        hid_ = std::move(device);
        usbPath_ = path;
    }
    mediumEnded_ = false;
    open_ = true;
    return true;
}

int DeviceLink::OpenTcp(const plat::net::Ipv4& local, const plat::net::Ipv4& unit, uint16_t port,
                        bool extended) {
    if (open_.load())
        return 0;
    lastConnectAttempts_ = 0;
    std::shared_ptr<plat::net::TcpSocket> socket;
    for (int attempt = 0; attempt < kSocketTries && !socket; ++attempt) {
        socket = plat::net::TcpSocket::Create();
        if (!socket && attempt + 1 < kSocketTries)
            pause_(kRetryPauseMs);
    }
    if (!socket) {
        Close();
        return -1;
    }
    // Binding only steers which adapter the connection leaves from; its failure does not matter.
    if (local[0] != 0 && local[1] != 0)
        socket->Bind(local, 0, true);

    const int tries = extended ? kConnectTriesExtended : kConnectTries;
    int error = -1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        ++lastConnectAttempts_;
        error = socket->Connect(unit, port, kConnectTimeoutMs);
        if (error == 0)
            break;
        pause_(kRetryPauseMs);
        if (!extended && error == ETIMEDOUT)
            break;
        // A refused connect leaves the socket unusable on Linux: try again with a fresh one.
        socket = plat::net::TcpSocket::Create();
        if (!socket)
            break;
        if (local[0] != 0 && local[1] != 0)
            socket->Bind(local, 0, true);
    }
    if (error != 0 || !socket) {
        Close();
        if (socket)
            socket->Shutdown();
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(mediumMutex_);
        tcp_ = socket;
    }
    mediumEnded_ = false;
    open_ = true;
    return socket->Handle();
}

bool DeviceLink::Send(int socket, int kind, const uint8_t* data, size_t length, bool wake) {
    if (!data || length == 0)
        return false;
    size_t before = sendQueue_.Count();
    if (sendQueue_.Put(data, length, 0, socket, kind) == before)
        return false;
    if (wake) {
        {
            std::lock_guard<std::mutex> lock(threadMutex_);
            writerWork_ = true;
        }
        threadCv_.notify_all();
    }
    return true;
}

bool DeviceLink::SendNow(int socket, int kind, const uint8_t* data, size_t length) {
    if (!data || length == 0)
        return false;
    std::lock_guard<std::mutex> lock(writeMutex_);
    DrainSendQueue();
    currentSocket_ = socket;
    currentKind_ = kind;
    return WriteAll(kind, socket, data, length);
}

bool DeviceLink::Receive(uint8_t* buffer, size_t size, size_t* count) {
    if (!open_.load() || !buffer || !count)
        return false;
    *count = receiveQueue_.Take(buffer, size);
    return true;
}

bool DeviceLink::ReceiveWait(uint8_t* buffer, size_t size, size_t* count, int64_t waitUs) {
    if (!Receive(buffer, size, count))
        return false;
    if (*count > 0 || size == 0 || readerRunning_.load())
        return true;
    // The wait is cut into slices so that a time-out of days still fits the medium's wait.
    const int wait = static_cast<int>(std::clamp<int64_t>(waitUs, 0, kDirectWaitSliceUs));
    const int n = ReadMedium(buffer, size, wait);
    if (n > 0) {
        *count = static_cast<size_t>(n);
    } else if (n < 0 && wait > 0 && open_.load() && !mediumEnded_.load()) {
        // Open, but not on the medium asked for: nothing will come; don't spin.
        std::this_thread::sleep_for(std::chrono::microseconds(std::min(wait, kReaderPollMs * 1000)));
    }
    return true;
}

bool DeviceLink::ClearReceived() {
    if (!open_.load())
        return false;
    receiveQueue_.Clear();
    if (!readerRunning_.load()) {
        // What came after the last wait (a late or doubled reply) belongs to no one now. Bounded:
        // a peer that never stops sending cannot hold the caller here.
        uint8_t scratch[kReadChunk];
        for (int i = 0; i < kDrainReads && ReadMedium(scratch, sizeof scratch, 0) > 0; ++i) {
        }
    }
    return true;
}

void DeviceLink::Close() {
    sendQueue_.Clear();
    receiveQueue_.Clear();
    std::shared_ptr<plat::hid::Device> hid;
    std::shared_ptr<plat::net::TcpSocket> tcp;
    std::string usbPath;
    {
        std::lock_guard<std::mutex> lock(mediumMutex_);
        hid.swap(hid_);
        tcp.swap(tcp_);
        usbPath.swap(usbPath_);
    }
    ReleaseUsbPath(usbPath);
    open_ = false;
    currentKind_ = 0;
    currentSocket_ = 0;
    // Wakes a thread that still uses them; the last holder releases the descriptors.
    if (hid)
        hid->Close();
    if (tcp)
        tcp->Shutdown();
    // A transfer waiting for bytes learns at once that none will come.
    if (onReceive_)
        onReceive_();
}

std::string DeviceLink::UsbDevicePath() const {
    std::lock_guard<std::mutex> lock(mediumMutex_);
    return usbPath_;
}

int DeviceLink::CloseSocket(int socket) {
    std::shared_ptr<plat::net::TcpSocket> tcp;
    {
        std::lock_guard<std::mutex> lock(mediumMutex_);
        if (tcp_ && tcp_->Handle() == socket)
            tcp.swap(tcp_);
    }
    if (tcp) {
        tcp->Shutdown();
        open_ = false;
        if (onReceive_)
            onReceive_();
    }
    return 1;
}

bool DeviceLink::Queue(const uint8_t* data, size_t length, int socket, int kind) {
    size_t before = receiveQueue_.Count();
    return receiveQueue_.Put(data, length, 0, socket, kind) != before;
}

void DeviceLink::EndMedium(const void* medium) {
    {
        // A medium closed on purpose (and perhaps already replaced) ends nothing.
        std::lock_guard<std::mutex> lock(mediumMutex_);
        if (medium != hid_.get() && medium != tcp_.get())
            return;
        mediumEnded_ = true;
    }
    if (onReceive_)
        onReceive_();
}

bool DeviceLink::WriteAll(int kind, int socket, const uint8_t* data, size_t length) {
    if (!open_.load())
        return false;
    std::shared_ptr<plat::hid::Device> hid;
    std::shared_ptr<plat::net::TcpSocket> tcp;
    {
        std::lock_guard<std::mutex> lock(mediumMutex_);
        hid = hid_;
        if (tcp_ && tcp_->Handle() == socket)
            tcp = tcp_;
    }
    const size_t maxWrites = std::max<size_t>(2 * length, 32);
    size_t done = 0;
    for (size_t writes = 0; done < length; ++writes) {
        if (writes >= maxWrites)
            return false;
        if (kind == kLinkUsb) {
            if (!hid)
                return false;
            int n = hid->Write(data + done, length - done, kMediumWaitMs);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        } else if (kind == kLinkTcp) {
            // Send first: the socket is nearly always writable, and a wait costs a system call.
            if (!tcp)
                return false;
            int n = tcp->Send(data + done, length - done);
            if (n < 0 || (n == 0 && tcp->WaitWritable(100) < 0))
                return false;
            done += static_cast<size_t>(n);
        } else {
            return false;
        }
    }
    return true;
}

void DeviceLink::DrainSendQueue() {
    MessageItem item;
    while (sendQueue_.PopFront(&item)) {
        if (item.offset >= item.data.size())
            continue;
        currentSocket_ = item.socket;
        currentKind_ = item.kind;
        // A failed block is dropped; the session sees the missing answer.
        WriteAll(item.kind, item.socket, item.data.data() + item.offset, item.data.size() - item.offset);
    }
}

void DeviceLink::WriterThread() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(threadMutex_);
            threadCv_.wait(lock, [&] { return stopWriter_ || writerWork_; });
            if (stopWriter_)
                return;
            writerWork_ = false;
        }
        std::lock_guard<std::mutex> lock(writeMutex_);
        DrainSendQueue();
    }
}

int DeviceLink::ReadMedium(uint8_t* buffer, size_t size, int waitUs) {
    const int kind = currentKind_.load();
    const int socket = currentSocket_.load();
    std::shared_ptr<plat::hid::Device> hid;
    std::shared_ptr<plat::net::TcpSocket> tcp;
    {
        std::lock_guard<std::mutex> lock(mediumMutex_);
        if (kind == kLinkUsb)
            hid = hid_;
        else if (kind == kLinkTcp && tcp_ && tcp_->Handle() == socket)
            tcp = tcp_;
    }
    if (mediumEnded_.load())
        return -1;
    if (tcp) {
        // Waiting on the socket itself is the poll: bytes are taken as soon as they come.
        int ready = tcp->WaitReadable(waitUs);
        if (ready < 0) {
            EndMedium(tcp.get());
            return -1;
        }
        if (ready == 0)
            return 0;
        int n = tcp->Receive(buffer, size);
        if (n > 0)
            return n;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // Readable with nothing to read: the unit closed the connection.
            EndMedium(tcp.get());
            return -1;
        }
        return 0;
    }
    if (hid) {
        uint8_t report[kReadChunk];
        int n = hid->Read(report, sizeof report, (waitUs + 999) / 1000);
        if (n > 1) {
            // Drop the report id: the session sees packet bytes only.
            const size_t length = static_cast<size_t>(n - 1);
            const size_t taken = std::min(length, size);
            std::memcpy(buffer, report + 1, taken);
            if (taken < length)
                Queue(report + 1 + taken, length - taken, socket, kind);
            return static_cast<int>(taken);
        }
        if (n == plat::hid::kErrClosed || n == plat::hid::kErrIo) {
            EndMedium(hid.get());
            return -1;
        }
        return 0;
    }
    return -1;
}

void DeviceLink::ReaderThread() {
    uint8_t buffer[kReadChunk];
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(threadMutex_);
            if (stopReader_)
                return;
        }
        const int socket = currentSocket_.load();
        const int kind = currentKind_.load();
        const int n = ReadMedium(buffer, sizeof buffer, kReaderPollMs * 1000);
        if (n > 0) {
            if (Queue(buffer, static_cast<size_t>(n), socket, kind))
                onReceive_();
        } else if (n < 0) {
            std::unique_lock<std::mutex> lock(threadMutex_);
            threadCv_.wait_for(lock, std::chrono::milliseconds(kReaderPollMs), [&] { return stopReader_; });
        }
    }
}

} // namespace device
