// hidraw backend: libudev lists the nodes and their USB parents, poll() bounds every transfer.
#include "platform/hid/hid_internal.h"

#include "base/system_library.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace plat::hid::detail {

// Writes the outputs only on success. "0003:000004D8:0000F82E" gives vendor 0x04D8 and product
// 0xF82E; the bus number must parse but is then dropped.
bool ParseHidId(const std::string& hidId, uint16_t* vendorId, uint16_t* productId) {
    unsigned bus = 0, vid = 0, pid = 0;
    char tail = 0;
    // The extra %c catches trailing text: a clean string converts exactly three fields, while
    // "3:4D8:F82E:1" converts four and is rejected.
    if (std::sscanf(hidId.c_str(), "%x:%x:%x%c", &bus, &vid, &pid, &tail) != 3)
        return false;
    if (vid > 0xFFFF || pid > 0xFFFF)
        return false;
    *vendorId = static_cast<uint16_t>(vid);
    *productId = static_cast<uint16_t>(pid);
    return true;
}

// The hex digits are upper case and padded to four, so vendor 0x4D8 prints as 04D8. Revision
// 0x0100 adds "&REV_0100" to the first id, and the plain id always follows.
std::vector<std::string> HardwareIds(DeviceClass cls, uint16_t vendorId, uint16_t productId, int revision) {
    const char* prefix = cls == DeviceClass::Hid ? "HID" : "USB";
    char base[64];
    std::snprintf(base, sizeof base, "%s\\VID_%04X&PID_%04X", prefix, vendorId, productId);
    std::vector<std::string> ids;
    if (revision >= 0) {
        char rev[16];
        std::snprintf(rev, sizeof rev, "&REV_%04X", static_cast<unsigned>(revision) & 0xFFFF);
        ids.push_back(std::string(base) + rev);
    }
    ids.push_back(base);
    return ids;
}

// Walks the items of the descriptor one by one instead of searching for the byte value, since 0x85
// may also occur as data inside another item.
bool DescriptorUsesReportIds(const uint8_t* desc, size_t len) {
    size_t i = 0;
    while (i < len) {
        uint8_t prefix = desc[i];
        // Must be tested before the short-item rule: the low bits of 0xFE would read as a two-byte
        // item and the walk would lose its place. With a size byte of 2, a long item takes 5
        // bytes.
        if (prefix == 0xFE) { // long item: size byte, tag byte, data
            if (i + 1 >= len)
                break;
            i += 3 + desc[i + 1];
            continue;
        }
        // The low two bits of a short item's prefix are a size code, where code 3 means four data
        // bytes. The bytes 06 00 FF have code 2, so the walk moves on by 3.
        static constexpr size_t kSizes[4] = {0, 1, 2, 4};
        // The mask removes the size bits, so 0x85, a Report ID with one data byte, matches as
        // 0x84.
        if ((prefix & 0xFC) == 0x84)
            return true; // global item, tag 8: Report ID
        // A truncated last item can carry i beyond len; the loop condition then ends the walk
        // before another byte is read.
        i += 1 + kSizes[prefix & 0x03];
    }
    return false;
}

namespace {

// Separates a device that is gone from a transfer that merely failed, so callers can tell
// kErrClosed, where the handle is of no more use, from kErrIo.
int ErrorFromErrno(int e) {
    return (e == ENODEV || e == EPIPE || e == ESHUTDOWN || e == EBADF) ? kErrClosed : kErrIo;
}

// Read and Write poll and transfer without holding mu_, bracketed by Enter and Leave, so a blocked
// call does not keep Close from taking the lock. Close alone changes the descriptors, and only
// once inFlight_ is 0, which lets transfers use them unlocked.
class HidrawDevice final : public Device {
public:
    HidrawDevice(int fd, bool reportIds)
        : fd_(fd), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), reportIds_(reportIds) {}
    ~HidrawDevice() override { Close(); }

    // Each exit after Enter has to pass through Leave, otherwise Close would wait for ever on
    // inFlight_.
    int Write(const uint8_t* data, size_t len, int timeoutMs) override {
        if (len == 0)
            return kErrIo;
        if (!Enter())
            return kErrClosed;
        int r = WaitFor(POLLOUT, timeoutMs);
        if (r == 0) {
            // The descriptor is non-blocking, so a node that is no longer writable after the poll
            // gives EAGAIN, reported as a time-out, instead of blocking beyond the limit. errno is
            // turned into a result before Leave runs.
            ssize_t n = ::write(fd_, data, len);
            r = n >= 0 ? static_cast<int>(n) : (errno == EAGAIN ? kErrTimeout : ErrorFromErrno(errno));
        }
        Leave();
        return r;
    }

    int Read(uint8_t* buf, size_t cap, int timeoutMs) override {
        // Room is needed for the id byte and at least one report byte.
        if (cap < 2)
            return kErrIo;
        if (!Enter())
            return kErrClosed;
        int r = WaitFor(POLLIN, timeoutMs);
        if (r == 0) {
            // Devices without numbered reports deliver bare report bytes; put the 0 id in front.
            uint8_t* dst = reportIds_ ? buf : buf + 1;
            // One byte is set aside for the inserted id: with cap 65, up to 64 bytes are read into
            // buf + 1, and a full 64-byte report returns 65.
            size_t room = reportIds_ ? cap : cap - 1;
            ssize_t n = ::read(fd_, dst, room);
            if (n > 0) {
                if (!reportIds_)
                    buf[0] = 0;
                r = static_cast<int>(n) + (reportIds_ ? 0 : 1);
            } else if (n == 0) {
                r = kErrClosed;
            } else {
                r = errno == EAGAIN ? kErrTimeout : ErrorFromErrno(errno);
            }
        }
        Leave();
        return r;
    }

    // Turns new transfers away, wakes those in progress, waits until they have left, then closes
    // the descriptors. Closing earlier could let the kernel give the same number to another file
    // while a transfer still uses it.
    void Close() override {
        std::unique_lock lock(mu_);
        if (closed_)
            return;
        closed_ = true;
        // Nothing reads the eventfd back, so it stays readable and wakes every waiting transfer,
        // not just one.
        if (wake_ >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
        }
        // The wait releases mu_, which Leave needs in order to count the transfer down.
        idle_.wait(lock, [this] { return inFlight_ == 0; });
        ::close(fd_);
        if (wake_ >= 0)
            ::close(wake_);
        fd_ = wake_ = -1;
    }

private:
    // The closed_ test and the count share one lock, so a transfer is either counted before Close
    // starts waiting or refused.
    bool Enter() {
        std::lock_guard lock(mu_);
        if (closed_)
            return false;
        ++inFlight_;
        return true;
    }
    void Leave() {
        std::lock_guard lock(mu_);
        if (--inFlight_ == 0)
            idle_.notify_all();
    }

    // 0 when fd_ is ready for events, else an error; Close() wakes it through the eventfd.
    int WaitFor(short events, int timeoutMs) {
        using Clock = std::chrono::steady_clock;
        // The deadline is fixed once, so a poll interrupted by a signal resumes with the remaining
        // time: 100 ms interrupted after 30 leaves about 70.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            // poll takes -1 as no limit, which is what a negative timeoutMs asks for.
            int wait = -1;
            if (timeoutMs >= 0) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
            }
            pollfd fds[2] = {{fd_, events, 0}, {wake_, POLLIN, 0}};
            // If no eventfd could be created, only the device entry is polled, and the second
            // entry's revents stays 0 from its initialiser.
            int n = ::poll(fds, wake_ >= 0 ? 2 : 1, wait);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return kErrIo;
            }
            if (n == 0)
                return kErrTimeout;
            // Tested first, so a close wins even when the device is ready too.
            if (fds[1].revents)
                return kErrClosed;
            // Tested before the hang-up flags, so input still readable on a node that has hung up
            // is delivered before kErrClosed is reported.
            if (fds[0].revents & events)
                return 0;
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
                return kErrClosed;
        }
    }

    int fd_;
    int wake_;
    const bool reportIds_;
    std::mutex mu_;
    std::condition_variable idle_;
    int inFlight_ = 0;
    bool closed_ = false;
};

// libudev is opened with the first device listing, not at the program's start.
struct UdevApi {
    decltype(&udev_new) create;
    decltype(&udev_unref) unref;
    decltype(&udev_enumerate_new) enumerateNew;
    decltype(&udev_enumerate_add_match_subsystem) matchSubsystem;
    decltype(&udev_enumerate_add_match_property) matchProperty;
    decltype(&udev_enumerate_scan_devices) scanDevices;
    decltype(&udev_enumerate_get_list_entry) listEntry;
    decltype(&udev_enumerate_unref) enumerateUnref;
    decltype(&udev_list_entry_get_next) nextEntry;
    decltype(&udev_list_entry_get_name) entryName;
    decltype(&udev_device_new_from_syspath) deviceFromSyspath;
    decltype(&udev_device_unref) deviceUnref;
    decltype(&udev_device_get_sysattr_value) sysattrValue;
    decltype(&udev_device_get_parent_with_subsystem_devtype) parentWith;
    decltype(&udev_device_get_devnode) devnode;
    decltype(&udev_device_get_property_value) propertyValue;
    decltype(&udev_device_get_syspath) syspath;
    // Has to be checked before any pointer above is called, as EnumerateHidraw does before it
    // describes devices.
    bool complete;
};

// The static is initialised once, even if several threads list devices at the same time, and the
// outcome, complete or not, is kept for the rest of the process.
const UdevApi& Udev() {
    static const UdevApi api = [] {
        SystemLibrary lib(QHD_UDEV_SONAME);
        // These initialisers are positional and must follow the field order of UdevApi; a new
        // function needs its field and its lookup at the same place.
        UdevApi a{lib.Get<decltype(udev_new)>("udev_new"),
                  lib.Get<decltype(udev_unref)>("udev_unref"),
                  lib.Get<decltype(udev_enumerate_new)>("udev_enumerate_new"),
                  lib.Get<decltype(udev_enumerate_add_match_subsystem)>("udev_enumerate_add_match_subsystem"),
                  lib.Get<decltype(udev_enumerate_add_match_property)>("udev_enumerate_add_match_property"),
                  lib.Get<decltype(udev_enumerate_scan_devices)>("udev_enumerate_scan_devices"),
                  lib.Get<decltype(udev_enumerate_get_list_entry)>("udev_enumerate_get_list_entry"),
                  lib.Get<decltype(udev_enumerate_unref)>("udev_enumerate_unref"),
                  lib.Get<decltype(udev_list_entry_get_next)>("udev_list_entry_get_next"),
                  lib.Get<decltype(udev_list_entry_get_name)>("udev_list_entry_get_name"),
                  lib.Get<decltype(udev_device_new_from_syspath)>("udev_device_new_from_syspath"),
                  lib.Get<decltype(udev_device_unref)>("udev_device_unref"),
                  lib.Get<decltype(udev_device_get_sysattr_value)>("udev_device_get_sysattr_value"),
                  lib.Get<decltype(udev_device_get_parent_with_subsystem_devtype)>(
                      "udev_device_get_parent_with_subsystem_devtype"),
                  lib.Get<decltype(udev_device_get_devnode)>("udev_device_get_devnode"),
                  lib.Get<decltype(udev_device_get_property_value)>("udev_device_get_property_value"),
                  lib.Get<decltype(udev_device_get_syspath)>("udev_device_get_syspath"),
                  false};
        a.complete = lib.Complete();
        return a;
    }();
    return api;
}

// A null device or a missing attribute gives an empty string, so callers need no check for a HID
// node without a USB parent.
std::string Attr(udev_device* dev, const char* name) {
    const char* v = dev ? Udev().sysattrValue(dev, name) : nullptr;
    return v ? v : "";
}

// Reads the text as hex, so "0100" becomes 256. An absent, non-numeric or over-16-bit value gives
// -1, which HardwareIds takes as no revision.
int HexAttr(udev_device* dev, const char* name) {
    std::string v = Attr(dev, name);
    if (v.empty())
        return -1;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 16);
    return (end == v.c_str() || n < 0 || n > 0xFFFF) ? -1 : static_cast<int>(n);
}

// Fills info from a HID node's hid parent (ids) and, when present, its USB device (strings, bcdDevice).
bool DescribeHidraw(udev_device* node, DeviceInfo* info) {
    udev_device* hid = Udev().parentWith(node, "hid", nullptr);
    const char* devnode = Udev().devnode(node);
    const char* hidId = hid ? Udev().propertyValue(hid, "HID_ID") : nullptr;
    // A node without a device file or a parsable HID_ID is left out of the listing, as it could
    // not be opened or matched.
    if (!devnode || !hidId || !ParseHidId(hidId, &info->vendorId, &info->productId))
        return false;
    info->path = devnode;
    info->deviceClass = DeviceClass::Hid;
    // libudev ties a parent to its child, so neither parent is unreferenced here; both last as
    // long as node.
    udev_device* usb = Udev().parentWith(node, "usb", "usb_device");
    info->hardwareIds =
        HardwareIds(DeviceClass::Hid, info->vendorId, info->productId, HexAttr(usb, "bcdDevice"));
    info->manufacturer = Attr(usb, "manufacturer");
    info->product = Attr(usb, "product");
    info->serial = Attr(usb, "serial");
    // Covers nodes without a USB parent, such as Bluetooth ones, whose USB strings are all empty.
    // hid cannot be null here, since HID_ID was read from it.
    if (info->product.empty()) {
        const char* name = Udev().propertyValue(hid, "HID_NAME");
        if (name)
            info->product = name;
    }
    return true;
}

bool DescribeUsb(udev_device* dev, DeviceInfo* info) {
    int vid = HexAttr(dev, "idVendor"), pid = HexAttr(dev, "idProduct");
    if (vid < 0 || pid < 0)
        return false;
    const char* devnode = Udev().devnode(dev);
    // Without a device file the sysfs path still identifies the entry.
    info->path = devnode ? devnode : Udev().syspath(dev);
    info->vendorId = static_cast<uint16_t>(vid);
    info->productId = static_cast<uint16_t>(pid);
    info->deviceClass = DeviceClass::Usb;
    info->hardwareIds =
        HardwareIds(DeviceClass::Usb, info->vendorId, info->productId, HexAttr(dev, "bcdDevice"));
    info->manufacturer = Attr(dev, "manufacturer");
    info->product = Attr(dev, "product");
    info->serial = Attr(dev, "serial");
    return true;
}

} // namespace

// The device closes fd in Close or in its destructor, so the caller must not close it after this
// call.
std::unique_ptr<Device> WrapHidrawFd(int fd, bool reportIds) {
    return std::make_unique<HidrawDevice>(fd, reportIds);
}

std::vector<DeviceInfo> EnumerateHidraw(DeviceClass cls) {
    std::vector<DeviceInfo> out;
    const UdevApi& api = Udev();
    if (!api.complete)
        return out;
    udev* ctx = api.create();
    if (!ctx)
        return out;
    udev_enumerate* en = api.enumerateNew(ctx);
    if (en) {
        if (cls == DeviceClass::Hid) {
            api.matchSubsystem(en, "hidraw");
        } else {
            api.matchSubsystem(en, "usb");
            // Keeps whole devices only; without it the usb subsystem would also list each
            // interface of a device.
            api.matchProperty(en, "DEVTYPE", "usb_device");
        }
        api.scanDevices(en);
        for (udev_list_entry* entry = api.listEntry(en); entry; entry = api.nextEntry(entry)) {
            udev_device* dev = api.deviceFromSyspath(ctx, api.entryName(entry));
            if (!dev)
                continue;
            DeviceInfo info;
            bool ok = cls == DeviceClass::Hid ? DescribeHidraw(dev, &info) : DescribeUsb(dev, &info);
            if (ok)
                out.push_back(std::move(info));
            // Each device is released on both outcomes. DescribeHidraw and DescribeUsb copy their
            // strings into info, so nothing in out points into libudev.
            api.deviceUnref(dev);
        }
        api.enumerateUnref(en);
    }
    api.unref(ctx);
    return out;
}

std::unique_ptr<Device> OpenHidraw(const std::string& path, int* error) {
    // O_NONBLOCK leaves all waiting to poll, where the time-out and the wake-up from Close apply.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return nullptr;
    }
    bool reportIds = false;
    int size = 0;
    // If either ioctl fails the open still succeeds, and the device is treated as having no report
    // ids, so Read puts a 0 in front of each report.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0) {
        hidraw_report_descriptor desc{};
        // HIDIOCGRDESC reads the wanted length from desc.size, so it is set beforehand and limited
        // to the capacity of desc.value.
        desc.size = static_cast<uint32_t>(size) > HID_MAX_DESCRIPTOR_SIZE ? HID_MAX_DESCRIPTOR_SIZE
                                                                          : static_cast<uint32_t>(size);
        if (::ioctl(fd, HIDIOCGRDESC, &desc) == 0)
            reportIds = DescriptorUsesReportIds(desc.value, desc.size);
    }
    if (error)
        *error = 0;
    return WrapHidrawFd(fd, reportIds);
}

} // namespace plat::hid::detail
