/*
 * Tests how requests and replies travel between HidLink and a HID device, and how the command
 * table shapes them. Fake endpoints record the reports the link writes, and the tests push input
 * reports back for it to read. A report is 65 bytes here: a zero in front, then up to 64 bytes of
 * payload. The link tells a bad reply, which leaves it open, from a lost device, which closes it.
 */
#include "measurement_interface/hid_link.h"

#include "measurement_interface/command_table.h"
#include "tests/measurement_interface/test_support.h"

using namespace tarvis;
using namespace tarvis_test;

namespace {

// Records raw reports and answers with whatever the test queued.
class Recorder : public plat::hid::FakeEndpoint {
public:
    void OnHostWrite(const uint8_t* data, size_t len) override {
        std::lock_guard lock(mu);
        reports.emplace_back(data, data + len);
    }
    std::mutex mu;
    std::vector<std::vector<uint8_t>> reports;
};

class HidLinkTest : public TarvisTest {
protected:
    std::shared_ptr<plat::hid::FakeHandle> Add(std::vector<std::string> ids, std::shared_ptr<Recorder> rec) {
        plat::hid::DeviceInfo info;
        info.hardwareIds = std::move(ids);
        auto dev = plat::hid::AddFakeDevice(info, rec);
        devices_.push_back(dev);
        return dev;
    }
    // The fake devices are registered outside the fixture, so one left behind could be found by a
    // later test's Open. A device that a test has already removed is passed here a second time.
    void TearDown() override {
        for (auto& d : devices_)
            plat::hid::RemoveFakeDevice(d);
        TarvisTest::TearDown();
    }
    // The payload goes behind the leading zero byte and must not exceed 64 bytes, since the copy
    // does not check.
    void Reply(const std::shared_ptr<plat::hid::FakeHandle>& dev, std::vector<uint8_t> payload) {
        std::vector<uint8_t> report(65, 0);
        std::copy(payload.begin(), payload.end(), report.begin() + 1);
        plat::hid::FakePushInput(dev, report.data(), report.size());
    }
    std::vector<std::shared_ptr<plat::hid::FakeHandle>> devices_;
};

} // namespace

TEST_F(HidLinkTest, RequestsArePaddedReportsAndLengthsAreChecked) {
    auto rec = std::make_shared<Recorder>();
    Add({"HID\\VID_04D8&PID_F82E&REV_0002"}, rec);
    HidLink link;
    // Starts at a value other than 0 to show that a successful Open writes the code.
    int error = -1;
    ASSERT_TRUE(link.Open(&error));
    EXPECT_EQ(error, 0);
    const uint8_t req[3] = {0x85, 0x00, 0x02};
    EXPECT_TRUE(link.Write(req, 3));
    std::vector<uint8_t> expected(65, 0xFF);
    expected[0] = 0;
    expected[1] = 0x85;
    expected[2] = 0x00;
    expected[3] = 0x02;
    ASSERT_EQ(rec->reports.size(), 1u);
    EXPECT_EQ(rec->reports[0], expected);
    uint8_t full[65];
    for (int i = 0; i < 65; ++i)
        full[i] = static_cast<uint8_t>(i);
    // 64 bytes fill the report with no padding: payload byte 63 lands at index 64. One byte more,
    // or none at all, is refused without a report being sent.
    EXPECT_TRUE(link.Write(full, 64));
    EXPECT_EQ(rec->reports[1][64], 63);
    EXPECT_FALSE(link.Write(full, 65));
    EXPECT_FALSE(link.Write(full, 0));
    EXPECT_EQ(rec->reports.size(), 2u);
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(HidLinkTest, ReplyForAnotherCommandFailsAndKeepsTheLinkOpen) {
    auto dev = Add({"HID\\VID_04D8&PID_F82E"}, std::make_shared<Recorder>());
    HidLink link;
    int error = 0;
    ASSERT_TRUE(link.Open(&error));
    std::vector<uint8_t> reply;
    // A report that begins with 0x24 cannot answer 0x81. It does not stay in the way of the next
    // read, which gets the 0x87 report.
    Reply(dev, {0x24, 1, 2});
    EXPECT_FALSE(link.ReadReply(0x81, &reply, 100));
    EXPECT_TRUE(link.IsOpen());
    Reply(dev, {0x87, 0x01, 0x2C, 0x55});
    ASSERT_TRUE(link.ReadReply(0x87, &reply, 100));
    EXPECT_EQ(reply, (std::vector<uint8_t>{0x87, 0x01, 0x2C})); // only the reply length counts
    EXPECT_FALSE(link.ReadReply(0x87, &reply, 20));             // time-out
    EXPECT_TRUE(link.IsOpen());
    EXPECT_FALSE(link.ReadReply(0x85, &reply, 20)); // a command without a reply is not read
    plat::hid::RemoveFakeDevice(dev);
    // With the device gone the read fails as a time-out does, but this time the link closes as
    // well.
    EXPECT_FALSE(link.ReadReply(0x87, &reply, 20));
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(HidLinkTest, DeviceSearchMatchesHardwareIdsWithoutRegardToCase) {
    HidLink link;
    int error = 0;
    EXPECT_FALSE(link.Open(&error));
    EXPECT_EQ(error, kErrorNoDevice);

    auto other = std::make_shared<Recorder>();
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    Add({"HID\\VID_04D8&PID_F332&REV_0100"}, other);
    // The matching ID is in lower case and second in the list, so every ID of a device has to be
    // compared. Of two matching devices the one added earlier is opened.
    Add({"HID_DEVICE", "hid\\vid_04d8&pid_f82e"}, first);
    Add({"HID\\VID_04D8&PID_F82E"}, second);
    ASSERT_TRUE(link.Open(&error));
    const uint8_t req[1] = {0x81};
    EXPECT_TRUE(link.Write(req, 1));
    EXPECT_EQ(first->reports.size(), 1u);
    EXPECT_TRUE(second->reports.empty());
    EXPECT_TRUE(other->reports.empty());
    // Open on an open link does nothing; Close is idempotent.
    EXPECT_TRUE(link.Open(&error));
    EXPECT_TRUE(link.Close());
    EXPECT_TRUE(link.Close());
    EXPECT_FALSE(link.Write(req, 1));
}

TEST(CommandTable, RequestForms) {
    // In the longer forms the second byte tells the direction: 0xFF in these reads, 0x00 in the
    // writes below.
    EXPECT_EQ(BuildReadRequest(0x87), (std::vector<uint8_t>{0x87, 0xFF, 0x3F}));
    EXPECT_EQ(BuildReadRequest(0xCC), (std::vector<uint8_t>{0xCC, 0xFF}));
    EXPECT_EQ(BuildReadRequest(0x02), (std::vector<uint8_t>{0x02}));
    // An empty vector means that no such request exists; 0x85, for one, has no reply to read.
    EXPECT_TRUE(BuildReadRequest(0x85).empty());
    EXPECT_TRUE(BuildReadRequest(0x99).empty());
    const uint8_t v = 0x07;
    EXPECT_EQ(BuildWriteRequest(0x83, &v, 1), (std::vector<uint8_t>{0x83, 0x00, 0x07}));
    EXPECT_EQ(BuildWriteRequest(0x88, nullptr, 0), (std::vector<uint8_t>{0x88, 0x00}));
    // One data byte still gives 16 bytes: the request's length follows from the command, not from
    // the data passed.
    EXPECT_EQ(BuildWriteRequest(0x24, &v, 1).size(), 16u);
    EXPECT_TRUE(BuildWriteRequest(0x81, &v, 1).empty());
    EXPECT_EQ(CommandLength(0x26, LengthKind::Reply), 30u);
    EXPECT_EQ(CommandLength(0x02, LengthKind::Reply), 64u);
}
