#pragma once
// Byte transport to the unit over its USB HID device or a TCP connection to its WiFi module.
// Two ways to use it. Threaded (Start): a writer thread drains the send queue to the medium;
// a reader thread polls the medium and fills the receive queue, calling back whenever bytes
// (or the end) arrive. Direct (no Start): the caller writes with SendNow and waits on the
// medium itself with ReceiveWait, so a reply wakes only the thread that waits for it.
// Packets are the session's business; this layer only moves bytes.

#include "device/message_queue.h"
#include "platform/hid/hid.h"
#include "platform/net/net.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace device {

constexpr uint16_t kUnitTcpPort = 23000;

// Why the last USB open failed: the unit is not attached, or it is and this user may not open
// its device node (on Linux: the udev rule is missing), or the open failed otherwise.
enum class UsbOpenFailure { None, NotFound, NoPermission, OpenFailed };

class DeviceLink {
public:
    DeviceLink();
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Starts the reader and writer; onReceive runs on the reader after bytes were queued
    // or the medium ended. false without a callback or when already started.
    bool Start(std::function<void()> onReceive);
    // Joins both threads (when join is set) and closes the link.
    void Stop(bool join);

    // Opens the unit's HID device (hardware id kUnitHardwareId). false when already open,
    // not found or not openable; LastUsbOpenFailure then says which.
    bool OpenUsb();
    UsbOpenFailure LastUsbOpenFailure() const { return lastUsbOpenFailure_; }
    // Connects to the unit; the connection's handle, -1 when no connection could be made,
    // 0 when the link is already open. A local address whose first two bytes are non-zero
    // is bound first.
    int OpenTcp(const plat::net::Ipv4& local, const plat::net::Ipv4& unit, uint16_t port, bool extended);
    bool IsOpen() const { return open_.load(); }
    // The medium reported its end (peer closed the connection, device unplugged) since it opened.
    bool MediumEnded() const { return mediumEnded_.load(); }

    // Queues a copy of the bytes for the writer; wake starts the writer. false for no bytes.
    bool Send(int socket, int kind, const uint8_t* data, size_t length, bool wake);
    // Writes the queued blocks, then these bytes, on the calling thread; false when the bytes
    // were not all written.
    bool SendNow(int socket, int kind, const uint8_t* data, size_t length);
    // Takes up to size queued bytes; false when not open or without a buffer.
    bool Receive(uint8_t* buffer, size_t size, size_t* count);
    // As Receive; without a reader thread and with nothing queued it waits up to waitUs on the
    // medium of the last write and takes what that delivers (noticing the medium's end).
    bool ReceiveWait(uint8_t* buffer, size_t size, size_t* count, int64_t waitUs);
    // Drops the queued bytes (and, without a reader thread, what the medium holds unread).
    bool ClearReceived();

    // Empties both queues and releases the medium: the HID device and the TCP connection.
    void Close();
    // Shuts the connection with this handle down and releases it; 1 (the handle is forgotten).
    int CloseSocket(int socket);

    // Hooks for tests: the pause between open attempts and the HID device search.
    void SetPause(std::function<void(int ms)> pause) { pause_ = std::move(pause); }
    void SetUsbHardwareId(std::string id) { usbHardwareId_ = std::move(id); }
    // Opens a found device path; plat::hid::Open unless a test gives another.
    using UsbOpener = std::function<std::unique_ptr<plat::hid::Device>(const std::string& path, int* error)>;
    void SetUsbOpener(UsbOpener open) { usbOpener_ = std::move(open); }
    // The path of the HID device this link holds; empty while it holds none.
    std::string UsbDevicePath() const;
    // Connection attempts made by the last OpenTcp.
    int LastConnectAttempts() const { return lastConnectAttempts_; }

private:
    void WriterThread();
    void ReaderThread();
    bool WriteAll(int kind, int socket, const uint8_t* data, size_t length);
    // Writes the queued blocks in order; the caller holds writeMutex_.
    void DrainSendQueue();
    // One read, waiting up to waitUs, of the medium of the last write into buffer: the bytes
    // taken, 0 when none came, -1 when there is no such medium or it has ended (noted).
    int ReadMedium(uint8_t* buffer, size_t size, int waitUs);
    // Puts received bytes on the receive queue; false when it did not take them.
    bool Queue(const uint8_t* data, size_t length, int socket, int kind);
    // The medium the reader was using reported its end.
    void EndMedium(const void* medium);

    std::function<void()> onReceive_;
    std::function<void(int)> pause_;
    std::string usbHardwareId_;
    UsbOpener usbOpener_;
    UsbOpenFailure lastUsbOpenFailure_ = UsbOpenFailure::None;

    MessageQueue sendQueue_;
    MessageQueue receiveQueue_;

    // Current medium: set by the writer from the block it writes, read by the reader.
    std::atomic<int> currentSocket_{0};
    std::atomic<int> currentKind_{0};
    std::atomic<bool> open_{false};
    std::atomic<bool> mediumEnded_{false};
    std::atomic<bool> readerRunning_{false};
    int lastConnectAttempts_ = 0;

    // The open media. Threads copy the pointers under the lock and do their I/O without it,
    // so Close never releases a descriptor that a read or write is still using.
    mutable std::mutex mediumMutex_;
    std::shared_ptr<plat::hid::Device> hid_;
    // Claimed for this link in the program's list of held units, so that a second link (the
    // second unit of twin mode) opens another unit.
    std::string usbPath_;
    std::shared_ptr<plat::net::TcpSocket> tcp_;

    // Held for each block written, by the writer thread or by SendNow: blocks keep their order.
    std::mutex writeMutex_;

    std::mutex threadMutex_;
    std::condition_variable threadCv_;
    bool stopWriter_ = false;
    bool stopReader_ = false;
    bool writerWork_ = false;
    std::thread reader_;
    std::thread writer_;
};

} // namespace device
