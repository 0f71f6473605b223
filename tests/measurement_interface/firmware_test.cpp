/*
 * Tests the firmware update from Intel HEX text to simulated flash. The first tests feed hand-made
 * bytes to the parser and the packet builder; the UpdateTest fixture runs a worker thread against
 * a simulated device. There the update is asked for through the handle, the worker carries it out,
 * and the test waits for the communication state to leave 0: 1 means done, -1 to -3 tell the phase
 * that failed. Region starts and lengths count 16-bit words while hex records and buffers count
 * bytes, so the numbers differ by a factor of two.
 */
#include "measurement_interface/firmware_image.h"

#include <cstdio>
#include <fstream>

#include "measurement_interface/library.h"
#include "tests/measurement_interface/test_support.h"
#include "tests/support/intel_hex.h"

using namespace tarvis;
using namespace tarvis_test;

namespace {

// Takes the type before the address, the reverse of testhex::Record. The record ends in its
// checksum and a CRLF, and the tests that damage a line by counting back from its end rely on
// that.
std::string HexLine(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
    return testhex::Record(address, type, data);
}

// Builds the 64-byte reply to command 0x02: the packet size in byte 1, then nine bytes per region
// from byte 3 on, namely type, start and length, the last two little-endian. A start of 0x1234 in
// the first region puts 0x34 in byte 4 and 0x12 in byte 5.
std::vector<uint8_t> QueryReply(int bytesPerPacket, std::vector<MemoryRegion> regions) {
    std::vector<uint8_t> r(64, 0);
    r[0] = 0x02;
    r[1] = static_cast<uint8_t>(bytesPerPacket);
    for (size_t i = 0; i < 6; ++i) {
        // 0xFF in the type position ends the list. Six regions fill bytes 3 to 56 and get no end
        // mark; regions past the sixth are dropped.
        if (i == regions.size()) {
            r[3 + 9 * i] = 0xFF;
            break;
        }
        r[3 + 9 * i] = regions[i].type;
        for (int k = 0; k < 4; ++k) {
            r[4 + 9 * i + k] = static_cast<uint8_t>(regions[i].start >> (8 * k));
            r[8 + 9 * i + k] = static_cast<uint8_t>(regions[i].length >> (8 * k));
        }
    }
    return r;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    std::vector<HexRecord> records;
    std::string error;
    // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a function
    // that returns one. After a failed parse the code runs on, hence the check for an empty list.
    EXPECT_TRUE(ParseHex(text, &records, &error)) << error;
    return records.empty() ? std::vector<uint8_t>{} : records[0].data;
}

} // namespace

TEST(IntelHex, AcceptsAndPlacesRecords) {
    // Type 4 sets the upper 16 address bits of the data after it, so 0x0002 turns offset 0x0004
    // into 0x20004. Type 5 adds no entry, and type 1 ends the parse before the garbage is looked
    // at.
    std::string text = HexLine(0, 0x0010, {1, 2, 3}) + HexLine(4, 0, {0x00, 0x02}) + HexLine(0, 0x0004, {9}) +
                       HexLine(5, 0, {0, 0, 0, 0}) + HexLine(1, 0, {}) + "garbage after the end record\r\n";
    std::vector<HexRecord> records;
    std::string error;
    ASSERT_TRUE(ParseHex(text, &records, &error)) << error;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].byteAddress, 0x10u);
    EXPECT_EQ(records[0].data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(records[1].byteAddress, 0x20004u);
    // Lower-case digits, spaces, a bare LF and a last line without an end are taken too.
    EXPECT_EQ(Bytes(":0300100001 0203e7\n"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Bytes(":03001000010203E7"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(IntelHex, RefusesDamagedFiles) {
    const std::string good = HexLine(0, 0, {1, 2, 3, 4});
    std::string badSum = good;
    // The last three characters are the second checksum digit, CR and LF. The checksum F2 becomes
    // F3.
    badSum[badSum.size() - 3] ^= 1;
    // Cuts the CRLF and both checksum digits, so the line holds one byte less than its count calls
    // for.
    std::string shortLine = good.substr(0, good.size() - 4) + "\r\n";
    // Some cases put the damage after a good line: data already read must not turn a damaged file
    // into a success.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"bad checksum", good + badSum},
        {"no colon", good + "0400000001020304F2\r\n"},
        {"empty line", good + "\r\n" + good},
        {"line shorter than its count", shortLine},
        {"non-hex digit", ":04000000010203G4F2\r\n"},
        {"bad extended address", HexLine(4, 0, {1}) + good},
        {"no data records", HexLine(1, 0, {})},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        std::vector<HexRecord> records;
        std::string error;
        EXPECT_FALSE(ParseHex(c.text, &records, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(FirmwarePackets, ShortRegionIsOneRightAlignedPacket) {
    MicroFirmwareImage image;
    ASSERT_TRUE(image.ParseQuery(QueryReply(56, {{1, 0x1234, 5}})));
    ASSERT_EQ(image.buffer(0).size(), 12u); // (length + 1) * 2, FF-filled
    // Byte address 0x2468 is word 0x1234. The buffer takes 12 of the 13 bytes, and the last two of
    // those lie in the extra word, so the packet below carries just the region's 5 words, 10
    // bytes.
    EXPECT_EQ(image.LoadHexRecords({{2 * 0x1234, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}}}), 12u);
    auto reqs = image.ProgramRequests();
    ASSERT_EQ(reqs.size(), 2u);
    const std::vector<uint8_t>& p = reqs[0];
    ASSERT_EQ(p.size(), 64u);
    EXPECT_EQ(p[0], 0x05);
    // The word address, little-endian, then the byte count. Data ends at byte 63, so 10 bytes
    // start at 64 - 10 = 54 and the space between header and data is zero.
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 1, p.begin() + 6),
              (std::vector<uint8_t>{0x34, 0x12, 0, 0, 10}));
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 6, p.begin() + 54), std::vector<uint8_t>(48, 0));
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 54, p.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(reqs[1], std::vector<uint8_t>{0x06});
}

TEST(FirmwarePackets, BlankPacketsAreSkippedAndTheNextOneIsPrecededByComplete) {
    MicroFirmwareImage image;
    ASSERT_TRUE(image.ParseQuery(QueryReply(4, {{1, 0, 8}, {1, 0x100, 4}})));
    // Region 0, packets of 2 words: [0,1] data, [2,3] only the second byte of odd word 3,
    // [4,5] blank, [6,7] data. Region 1 stays all FF.
    image.LoadHexRecords({{0, {0x11, 0x22}}, {7, {0x00}}, {12, {0x33}}});
    auto reqs = image.ProgramRequests();
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_EQ(reqs[0][0], 0x05);
    EXPECT_EQ(reqs[0][1], 0);
    EXPECT_EQ(std::vector<uint8_t>(reqs[0].begin() + 60, reqs[0].end()),
              (std::vector<uint8_t>{0x11, 0x22, 0xFF, 0xFF}));
    // The two skipped packets give one 06 together, placed before the next packet with data.
    EXPECT_EQ(reqs[1], std::vector<uint8_t>{0x06});
    EXPECT_EQ(reqs[2][1], 6); // the packet at word 6
    EXPECT_EQ(reqs[2][60], 0x33);
    EXPECT_EQ(reqs[3], std::vector<uint8_t>{0x06}); // end of region 0
    EXPECT_EQ(reqs[4], std::vector<uint8_t>{0x06}); // region 1: blank, only its closing 06
}

TEST(FirmwarePackets, QueryRepliesThatCannotBeProgrammedAreRefused) {
    MicroFirmwareImage image;
    EXPECT_FALSE(image.ParseQuery(QueryReply(0, {{1, 0, 8}})));
    // The header takes 6 of the 64 bytes, which leaves 58 for data: 59 is one too many, and 58 is
    // accepted below.
    EXPECT_FALSE(image.ParseQuery(QueryReply(59, {{1, 0, 8}})));
    EXPECT_FALSE(image.ParseQuery(QueryReply(16, {})));
    // 0x40000000 words are 0x80000000 bytes, more than a signed 32-bit size can hold.
    EXPECT_FALSE(image.ParseQuery(QueryReply(16, {{1, 0, 0x40000000}})));
    EXPECT_TRUE(image.ParseQuery(QueryReply(58, {{1, 0, 8}})));
}

namespace {

// Starts each test with a running worker and flash full of 0x00, so that untouched bytes differ
// from erased ones, which read 0xFF. The regions are 0x80 and 0x20 bytes long; 16-byte packets
// divide them into 8 and 2.
class UpdateTest : public TarvisTest {
protected:
    void SetUp() override {
        TarvisTest::SetUp();
        InstallDriver();
        sim_->SetLayout(16, {{1, 0x0000, 0x40}, {1, 0x8000, 0x10}}, 0x00);
        sim_->Plug();
        handle_ = NewHandle();
        ASSERT_EQ(InitComm(handle_, driver_), 0);
    }
    // The worker has to stop before the base class removes the simulator and puts the old clock
    // back.
    void TearDown() override {
        DisposeComm(handle_, driver_);
        TarvisTest::TearDown();
    }
    // The worker is held between cycles while the update is asked for: the state the call sets
    // is seen before the worker can end the update, and no idle poll comes before the update's
    // requests in the log, however late this thread runs.
    int Update(const std::string& path) {
        {
            VirtualClock::Hold hold(clock_);
            EXPECT_TRUE(hold.sleeping());
            sim_->ClearLog();
            EXPECT_EQ(handle_->UpdateMicroFirmware(path.c_str()), 1);
            EXPECT_EQ(handle_->GetCommunicationState(), 0);
        }
        // The limit is in real time. The long wait for the device's restart passes on the virtual
        // clock and costs next to nothing here.
        EXPECT_TRUE(WaitUntil([&] { return handle_->GetCommunicationState() != 0; }, 10000));
        return handle_->GetCommunicationState();
    }
    std::string WriteHex(const std::string& text) {
        std::string path = configDir_ + "/image.hex";
        // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
        // statement, so the file is complete before its path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Fixture() {
        return std::string(QHD_SOURCE_DIR) + "/tests/measurement_interface/data/update.hex";
    }

    DriverApi driver_{Env()};
    TargetImpl* handle_ = nullptr;
};

// The bytes that data/update.hex describes for each region; the two have to be changed together.
std::vector<uint8_t> FixtureImage(size_t region) {
    std::vector<uint8_t> r;
    if (region == 0) {
        for (int i = 0; i < 0x80; ++i)
            r.push_back(static_cast<uint8_t>((i * 7 + 3) & 0xFF));
        // Two whole packets of FF. The formula itself gives 0xFF only at i = 0x24 (36 * 7 + 3 =
        // 255), which lies in this stretch, so the packets outside it all hold data.
        std::fill(r.begin() + 0x20, r.begin() + 0x40, 0xFF);
        // The second byte of odd word 0x11, which leaves its packet blank.
        r[0x23] = 0x00;
        // A single FF among other data; its packet is still sent.
        r[0x7E] = 0xFF;
    } else {
        for (int i = 0; i < 0x20; ++i)
            r.push_back(static_cast<uint8_t>(0xA0 + i));
    }
    return r;
}

} // namespace

TEST_F(UpdateTest, FlashEqualsTheImageExceptInsideSkippedBlankPackets) {
    EXPECT_EQ(Update(Fixture()), 1);
    std::vector<uint8_t> expect0 = FixtureImage(0);
    expect0[0x23] = 0xFF; // in a blank packet: never sent, so erased flash stays
    EXPECT_EQ(sim_->Flash(0), expect0);
    EXPECT_EQ(sim_->Flash(1), FixtureImage(1));
    EXPECT_EQ(sim_->programErrors(), 0);
    std::vector<uint8_t> cmds = sim_->Commands();
    // Restart into the boot-loader, query, erase, and a second query that confirms the erase.
    // Region 0 sends two packets, a 06 for the blank pair, four packets and its closing 06; region
    // 1 sends two packets and a 06; 0x08 is the reset.
    std::vector<uint8_t> expected = {0x30, 0x02, 0x04, 0x02, 0x05, 0x05, 0x06, 0x05,
                                     0x05, 0x05, 0x05, 0x06, 0x05, 0x05, 0x06, 0x08};
    ASSERT_GE(cmds.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(cmds.begin(), cmds.begin() + static_cast<long>(expected.size())),
              expected);
    // The restart into the boot-loader is waited out on the clock.
    auto log = sim_->Log();
    EXPECT_GE(log[1].time - log[0].time, 15000);
    EXPECT_TRUE(log[1].bootloader);
    EXPECT_FALSE(sim_->bootloaderMode()); // the reset restarted the application
    // The update closed the worker's link: later requests fail until the next start.
    int32_t reading = 0;
    EXPECT_EQ(handle_->CheckKXRMic(&reading), 0);
}

TEST_F(UpdateTest, FirmwareUpdateIsServedBeforeOtherRequests) {
    {
        VirtualClock::Hold hold(clock_); // both requests wait for the worker's next cycle
        ASSERT_TRUE(hold.sleeping());
        sim_->ClearLog();
        handle_->SetRange(4);
        handle_->UpdateMicroFirmware(Fixture().c_str());
    }
    ASSERT_TRUE(WaitUntil([&] { return handle_->GetCommunicationState() != 0; }, 10000));
    // SetRange was called first, yet the update's first request leads the log.
    EXPECT_EQ(sim_->Commands().at(0), 0x30);
}

TEST_F(UpdateTest, InvalidFileChangesNothingOnTheDevice) {
    std::string text;
    std::ifstream in(Fixture(), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
    // Starting the search before the final CRLF finds the colon of the end record. Going back from
    // it come LF, CR and the two checksum digits, so four back is the first of these digits.
    size_t lastLine = text.rfind(":", text.size() - 3);
    text[lastLine - 4] ^= 1; // the checksum of the last data line before the end record
    EXPECT_EQ(Update(WriteHex(text)), -1);
    auto cmds = sim_->Commands();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 0x81), static_cast<long>(cmds.size())); // idle polls only
    EXPECT_FALSE(sim_->bootloaderMode());
    EXPECT_EQ(sim_->Flash(0), std::vector<uint8_t>(0x80, 0x00));
    // A missing file is refused by the call itself with 0. The damaged one was accepted with 1 and
    // failed later, in the worker.
    EXPECT_EQ(handle_->UpdateMicroFirmware((configDir_ + "/missing.hex").c_str()), 0);
}

TEST_F(UpdateTest, FailuresEndInThePhaseState) {
    enum Fault { kNoEnterReply, kNothingInRegions, kEraseFails, kResetFails };
    struct Case {
        const char* name;
        Fault fault;
        int state;
        bool erased;
    } cases[] = {
        {"enter not answered", kNoEnterReply, -1, false},
        {"file outside every region", kNothingInRegions, -1, false},
        {"erase cannot be confirmed", kEraseFails, -2, true},
        {"reset cannot be sent", kResetFails, -3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults, layout and flash contents belong to the simulator, so each case needs a new one,
        // with a new handle and worker.
        TearDown();
        SetUp();
        std::string hex = HexLine(0, 0, {1, 2, 3, 4}) + HexLine(1, 0, {});
        if (c.fault == kNoEnterReply)
            sim_->SetFault(0x30, sim::TarvisSimulator::Fault::NoReply);
        // Base 0x0009 moves the data to byte 0x90000, past region 1, which ends at byte 0x1001F.
        // This is noticed before the erase, so the flash keeps its 0x00.
        if (c.fault == kNothingInRegions)
            hex = HexLine(4, 0, {0, 9}) + hex;
        // The erase goes out, but the query that should confirm it cannot be written.
        if (c.fault == kEraseFails)
            sim_->FailWritesAfter(0x04);
        if (c.fault == kResetFails) {
            sim_->SetLayout(16, {{1, 0, 2}}); // one packet, then the one closing 06
            sim_->FailWritesAfter(0x06);
        }
        EXPECT_EQ(Update(WriteHex(hex)), c.state);
        // The first byte shows how far the update got: 0x00 untouched, 0xFF erased, 1 programmed
        // from the file.
        EXPECT_EQ(sim_->Flash(0)[0], c.erased ? (c.state == -3 ? 1 : 0xFF) : 0x00);
    }
}

TEST_F(UpdateTest, HandleInBootloaderModeSkipsTheRestart) {
    // The handle from SetUp has to let go of the device before it is plugged in again in the other
    // mode.
    DisposeComm(handle_, driver_);
    sim_->SetBootloaderMode(true);
    sim_->Unplug();
    sim_->Plug();
    handle_ = NewHandle();
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    EXPECT_EQ(Update(Fixture()), 1);
    auto log = sim_->Log(); // no status polls in boot-loader mode: only the update's requests
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].payload[0], 0x02);
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_NE(log[i].payload[0], 0x30);
        if (i > 0) {
            EXPECT_LT(log[i].time - log[i - 1].time, 15000);
        }
    }
}
