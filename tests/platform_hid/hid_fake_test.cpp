/*
 * Checks the HID interface against devices that exist only in memory: listing, opening by path,
 * reading, writing, timeouts, unplugging and closing. What a test writes to an open handle reaches
 * an endpoint object, which records it and pushes a changed copy back as input for the handle to
 * read. The fixture switches to fake devices and, after each test, removes those registered
 * through Add. Tests that unplug a device themselves register it directly instead.
 */
#include "platform/hid/hid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace plat::hid;

namespace {

// Answers every report with the same payload, first byte incremented, and records what it got.
class EchoEndpoint : public FakeEndpoint {
public:
    void OnHostWrite(const uint8_t* data, size_t len) override {
        std::vector<uint8_t> report(data, data + len);
        {
            std::lock_guard lock(mu);
            // The report is recorded before its byte is changed, so writes holds exactly what the
            // host sent. The lock ends with this block and is not held while the reply is pushed.
            writes.push_back(report);
        }
        // Byte 0 stays as it is and byte 1 goes up by one, so 0x81 comes back as 0x82. A report of
        // a single byte is echoed unchanged.
        if (len > 1)
            report[1]++;
        // Only Add sets self. An endpoint registered directly with AddFakeDevice records reports
        // but sends no reply.
        if (self)
            FakePushInput(self, report.data(), report.size());
    }
    std::mutex mu;
    std::vector<std::vector<uint8_t>> writes;
    std::shared_ptr<FakeHandle> self;
};

DeviceInfo Info(uint16_t vid, uint16_t pid, DeviceClass cls = DeviceClass::Hid) {
    DeviceInfo info;
    info.vendorId = vid;
    info.productId = pid;
    info.deviceClass = cls;
    info.hardwareIds = {"HID\\VID_04D8&PID_F82E&REV_0001"};
    return info;
}

class FakeHid : public ::testing::Test {
protected:
    void SetUp() override { SetFakeOnly(true); }
    void TearDown() override {
        // Devices left registered would turn up in the Enumerate results of the next test, which
        // count exact numbers.
        for (auto& d : added)
            RemoveFakeDevice(d);
    }
    std::shared_ptr<FakeHandle> Add(DeviceInfo info, std::shared_ptr<EchoEndpoint> ep) {
        auto dev = AddFakeDevice(std::move(info), ep);
        // The handle exists only once the device is registered, so the endpoint gets it
        // afterwards, before any test can write.
        ep->self = dev;
        added.push_back(dev);
        return dev;
    }
    std::vector<std::shared_ptr<FakeHandle>> added;
};

} // namespace

TEST_F(FakeHid, EnumeratesByClassInOrderOfRegistration) {
    auto a = Add(Info(0x04D8, 0xF82E), std::make_shared<EchoEndpoint>());
    auto b = Add(Info(0x1234, 0x0001, DeviceClass::Usb), std::make_shared<EchoEndpoint>());
    auto c = Add(Info(0x04D8, 0xF332), std::make_shared<EchoEndpoint>());
    // The USB device registered between the two HID ones must be left out without disturbing their
    // order.
    auto hid = Enumerate(DeviceClass::Hid);
    ASSERT_EQ(hid.size(), 2u);
    EXPECT_EQ(hid[0].path, FakePath(a));
    EXPECT_EQ(hid[1].path, FakePath(c));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(hid[0].path.rfind("fake:", 0), 0u);
    EXPECT_NE(hid[0].path, hid[1].path);
    EXPECT_EQ(hid[1].productId, 0xF332);
    auto usb = Enumerate(DeviceClass::Usb);
    ASSERT_EQ(usb.size(), 1u);
    EXPECT_EQ(usb[0].path, FakePath(b));
}

TEST_F(FakeHid, WriteReachesEndpointAndReplyIsRead) {
    auto ep = std::make_shared<EchoEndpoint>();
    auto dev = Add(Info(0x04D8, 0xF82E), ep);
    // Starts at a value other than 0 to prove that a successful Open sets it.
    int err = -7;
    auto h = Open(FakePath(dev), &err);
    ASSERT_TRUE(h);
    EXPECT_EQ(err, 0);
    // One id byte and 64 bytes of payload; those not listed are zero.
    uint8_t out[65] = {0, 0x81, 0xFF};
    EXPECT_EQ(h->Write(out, sizeof out, 100), 65);
    uint8_t in[65] = {};
    ASSERT_EQ(h->Read(in, sizeof in, 100), 65);
    EXPECT_EQ(in[0], 0);
    EXPECT_EQ(in[1], 0x82);
    EXPECT_EQ(in[2], 0xFF);
    ASSERT_EQ(ep->writes.size(), 1u);
    EXPECT_EQ(ep->writes[0].size(), 65u);
    // Nothing more queued: the next read times out.
    EXPECT_EQ(h->Read(in, sizeof in, 20), kErrTimeout);
}

TEST_F(FakeHid, InputGoesToEveryOpenHandleAndIsTruncatedToCapacity) {
    auto dev = Add(Info(0x04D8, 0xF82E), std::make_shared<EchoEndpoint>());
    auto h1 = Open(FakePath(dev));
    auto h2 = Open(FakePath(dev));
    ASSERT_TRUE(h1 && h2);
    const uint8_t report[5] = {0, 1, 2, 3, 4};
    FakePushInput(dev, report, sizeof report);
    // Smaller than the report: the read returns 3 with the bytes 0, 1 and 2. The second handle
    // still gets all 5, so a short read on one takes nothing from the other.
    uint8_t buf[3];
    EXPECT_EQ(h1->Read(buf, sizeof buf, 100), 3);
    EXPECT_EQ(buf[2], 2);
    uint8_t full[8];
    EXPECT_EQ(h2->Read(full, sizeof full, 100), 5);
}

TEST_F(FakeHid, UnplugFailsOpenHandlesAndHidesTheDevice) {
    auto dev = AddFakeDevice(Info(0x04D8, 0xF82E), std::make_shared<EchoEndpoint>());
    // Taken while the device is still registered, because the path is tried again after the
    // removal.
    std::string path = FakePath(dev);
    auto h = Open(path);
    ASSERT_TRUE(h);
    std::atomic<int> readResult{1};
    std::thread reader([&] {
        uint8_t buf[65];
        readResult = h->Read(buf, sizeof buf, 5000);
    });
    // The removal may come before or after the reader starts to wait; both orders must end in
    // kErrClosed, well before the 5 seconds run out.
    RemoveFakeDevice(dev);
    reader.join();
    EXPECT_EQ(readResult, kErrClosed);
    uint8_t out[2] = {0, 1};
    EXPECT_EQ(h->Write(out, 2, 100), kErrClosed);
    EXPECT_TRUE(Enumerate(DeviceClass::Hid).empty());
    int err = 0;
    EXPECT_FALSE(Open(path, &err));
    EXPECT_NE(err, 0);
}

TEST_F(FakeHid, ReportsQueuedBeforeUnplugAreStillRead) {
    auto dev = AddFakeDevice(Info(0x04D8, 0xF82E), std::make_shared<EchoEndpoint>());
    auto h = Open(FakePath(dev));
    ASSERT_TRUE(h);
    const uint8_t report[2] = {0, 0x30};
    FakePushInput(dev, report, sizeof report);
    RemoveFakeDevice(dev);
    uint8_t buf[65];
    // Queued input comes before the closed state: the first read returns the 2 bytes, and only the
    // second reports kErrClosed.
    EXPECT_EQ(h->Read(buf, sizeof buf, 100), 2);
    EXPECT_EQ(buf[1], 0x30);
    EXPECT_EQ(h->Read(buf, sizeof buf, 100), kErrClosed);
}

TEST_F(FakeHid, CloseWakesBlockedReadFromAnotherThread) {
    auto dev = Add(Info(0x04D8, 0xF82E), std::make_shared<EchoEndpoint>());
    auto h = Open(FakePath(dev));
    ASSERT_TRUE(h);
    std::atomic<int> readResult{1};
    std::thread reader([&] {
        uint8_t buf[65];
        // A timeout of -1 waits without limit, so only the Close below can end this read.
        readResult = h->Read(buf, sizeof buf, -1);
    });
    // Gives the reader time to block, so that Close most likely meets a waiting read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    h->Close();
    reader.join();
    EXPECT_EQ(readResult, kErrClosed);
    // The device itself stays plugged in and can be opened again.
    EXPECT_TRUE(Open(FakePath(dev)));
}

TEST_F(FakeHid, InjectedWriteErrorKeepsReportsFromTheEndpoint) {
    auto ep = std::make_shared<EchoEndpoint>();
    auto dev = Add(Info(0x04D8, 0xF82E), ep);
    auto h = Open(FakePath(dev));
    ASSERT_TRUE(h);
    FakeSetWriteError(dev, kErrIo);
    uint8_t out[3] = {0, 0x85, 0};
    EXPECT_EQ(h->Write(out, 3, 100), kErrIo);
    EXPECT_TRUE(ep->writes.empty());
    // Setting 0 clears the injected error, and the same report then gets through.
    FakeSetWriteError(dev, 0);
    EXPECT_EQ(h->Write(out, 3, 100), 3);
    EXPECT_EQ(ep->writes.size(), 1u);
    // With no error injected any more, this kErrIo comes from the empty report itself.
    EXPECT_EQ(h->Write(out, 0, 100), kErrIo);
}

TEST_F(FakeHid, UnknownFakePathDoesNotOpen) {
    int err = 0;
    EXPECT_FALSE(Open("fake:999999", &err));
    EXPECT_EQ(err, ENOENT);
}
