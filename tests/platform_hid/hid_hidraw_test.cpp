/*
 * Tests the hidraw side of the HID code at three levels. The helpers get literal strings and
 * descriptor bytes. Reading and writing run over a socket pair: WrapHidrawFd makes a device of one
 * end, while the test plays the hardware on the other. The last tests go through Open and
 * Enumerate themselves, and the one for enumeration also passes on a machine without such devices,
 * since its loop then has nothing to check.
 */
#include "platform/hid/hid.h"
#include "platform/hid/hid_internal.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

using namespace plat::hid;
using namespace plat::hid::detail;

TEST(HidrawHelpers, ParseHidId) {
    // Hex digits may be in either case. A vendor of 000104D8 does not fit 16 bits and is refused,
    // not cut down to 04D8, and so is text left over after the product.
    struct Case {
        const char* text;
        bool ok;
        uint16_t vid, pid;
    } cases[] = {
        {"0003:000004D8:0000F82E", true, 0x04D8, 0xF82E},
        {"0005:0000046d:0000b01a", true, 0x046D, 0xB01A},
        {"0003:000004D8", false, 0, 0},
        {"garbage", false, 0, 0},
        {"0003:000104D8:0000F82E", false, 0, 0},
        {"0003:000004D8:0000F82Ex", false, 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t vid = 0, pid = 0;
        EXPECT_EQ(ParseHidId(c.text, &vid, &pid), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(vid, c.vid) << c.text;
            EXPECT_EQ(pid, c.pid) << c.text;
        }
    }
}

TEST(HidrawHelpers, HardwareIdsAreWindowsShaped) {
    // The more specific id, with the revision, comes first. Numbers are padded to four upper-case
    // digits, so 0x1 becomes 0001, and a revision of -1 leaves only the short form.
    EXPECT_EQ(HardwareIds(DeviceClass::Hid, 0x04D8, 0xF332, 0x0100),
              (std::vector<std::string>{"HID\\VID_04D8&PID_F332&REV_0100", "HID\\VID_04D8&PID_F332"}));
    EXPECT_EQ(HardwareIds(DeviceClass::Usb, 0x0a12, 0x1, 0x2),
              (std::vector<std::string>{"USB\\VID_0A12&PID_0001&REV_0002", "USB\\VID_0A12&PID_0001"}));
    EXPECT_EQ(HardwareIds(DeviceClass::Hid, 0x04D8, 0xF82E, -1),
              (std::vector<std::string>{"HID\\VID_04D8&PID_F82E"}));
}

TEST(HidrawHelpers, DescriptorReportIds) {
    // Vendor page, 64-byte input and output reports, no report id.
    const uint8_t plain[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                             0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                             0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
    EXPECT_FALSE(DescriptorUsesReportIds(plain, sizeof plain));
    // Here 0x85 stands where an item begins: it is the Report ID item, followed by its one data
    // byte, the id 2.
    const uint8_t withId[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x75, 0x08, 0xC0};
    EXPECT_TRUE(DescriptorUsesReportIds(withId, sizeof withId));
    // 0x85 as a data byte of another item is not an item prefix.
    const uint8_t dataByte[] = {0x26, 0x85, 0x00, 0x75, 0x08};
    // The low two bits of an item prefix give the size of its data. 0x26 has two data bytes, so
    // 0x85 is stepped over and the next item is 0x75.
    EXPECT_FALSE(DescriptorUsesReportIds(dataByte, sizeof dataByte));
    // A truncated item at the end is not read past.
    const uint8_t truncated[] = {0x27, 0x85};
    // 0x27 announces four data bytes but only one is left, and that one must not be taken for a
    // prefix.
    EXPECT_FALSE(DescriptorUsesReportIds(truncated, sizeof truncated));
}

namespace {

// A datagram socket pair keeps report boundaries, as a hidraw node does.
struct Pair {
    // EXPECT is used because the fatal ASSERT returns from the function, which does not compile in
    // a constructor.
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0); }
    // Closes only the end the test plays; fds[0] goes to WrapHidrawFd and is not closed here.
    ~Pair() {
        if (fds[1] >= 0)
            close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

} // namespace

TEST(HidrawDevice, ReadPrependsIdOnlyForDevicesWithoutReportIds) {
    for (bool ids : {false, true}) {
        Pair p;
        auto dev = WrapHidrawFd(p.fds[0], ids);
        uint8_t report[64];
        for (int i = 0; i < 64; ++i)
            report[i] = static_cast<uint8_t>(i + 1);
        ASSERT_EQ(write(p.fds[1], report, sizeof report), 64);
        // The first byte starts as 0xEE, so a 0 found there later was written by Read.
        uint8_t buf[65] = {0xEE};
        int n = dev->Read(buf, sizeof buf, 200);
        // With report ids the data already begins with the id and arrives as it is, 64 bytes.
        // Without them a 0 goes in front, which makes 65 and moves the last value, 64, to buf[64].
        if (ids) {
            EXPECT_EQ(n, 64);
            EXPECT_EQ(buf[0], 1);
        } else {
            EXPECT_EQ(n, 65);
            EXPECT_EQ(buf[0], 0);
            EXPECT_EQ(buf[1], 1);
            EXPECT_EQ(buf[64], 64);
        }
    }
}

TEST(HidrawDevice, WritePassesReportWithIdByte) {
    Pair p;
    auto dev = WrapHidrawFd(p.fds[0], false);
    uint8_t out[65];
    out[0] = 0;
    for (int i = 1; i < 65; ++i)
        out[i] = 0xFF;
    out[1] = 0x81;
    // Nothing is added or removed on the way out: all 65 bytes arrive, the id byte 0 in front.
    EXPECT_EQ(dev->Write(out, sizeof out, 200), 65);
    uint8_t got[80];
    ASSERT_EQ(read(p.fds[1], got, sizeof got), 65);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 0x81);
}

TEST(HidrawDevice, TimeoutCloseAndHangup) {
    {
        Pair p;
        auto dev = WrapHidrawFd(p.fds[0], false);
        uint8_t buf[65];
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(dev->Read(buf, sizeof buf, 30), kErrTimeout);
        // Asks for 25 of the 30 milliseconds, which leaves some room for timer rounding.
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(25));
    }
    {
        Pair p;
        auto dev = WrapHidrawFd(p.fds[0], false);
        std::atomic<int> result{1};
        std::thread reader([&] {
            uint8_t buf[65];
            result = dev->Read(buf, sizeof buf, -1);
        });
        // Lets the reader block first, so that Close has to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dev->Close();
        reader.join();
        EXPECT_EQ(result, kErrClosed);
        uint8_t out[2] = {0, 1};
        EXPECT_EQ(dev->Write(out, 2, 10), kErrClosed);
    }
    {
        Pair p;
        auto dev = WrapHidrawFd(p.fds[0], false);
        close(p.fds[1]);
        // Keeps the destructor of the pair from closing this number again, which might belong to
        // another file by then.
        p.fds[1] = -1;
        uint8_t buf[65];
        EXPECT_EQ(dev->Read(buf, sizeof buf, 200), kErrClosed);
    }
}

TEST(HidrawBackend, OpenMissingNodeReportsErrno) {
    int err = 0;
    EXPECT_FALSE(Open("/dev/hidraw-does-not-exist", &err));
    EXPECT_EQ(err, ENOENT);
}

TEST(HidrawBackend, EnumerationGivesOpenablePathsAndShapedIds) {
    // The fixture for fake devices turns this switch on, so it is turned off here to list real
    // ones.
    SetFakeOnly(false);
    for (DeviceClass cls : {DeviceClass::Hid, DeviceClass::Usb}) {
        for (const DeviceInfo& d : Enumerate(cls)) {
            EXPECT_FALSE(d.path.empty());
            // Must be an ASSERT, since back() below is undefined on an empty vector.
            ASSERT_FALSE(d.hardwareIds.empty());
            // The last id is the form without a revision, which is what HardwareIds gives for -1.
            EXPECT_EQ(d.hardwareIds.back(), HardwareIds(cls, d.vendorId, d.productId, -1).back());
        }
    }
}
