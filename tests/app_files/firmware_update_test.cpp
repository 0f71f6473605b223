// The unit firmware update against the simulated unit in boot-loader mode: a fixture image
// ends up in the unit's flash as it is, damaged files send nothing.
#include "tests/app/app_fixture.h"

#include "base/scramble.h"

#include <cstdio>
#include <fstream>
#include <map>

using namespace apptest;

namespace {

std::string Record(int address, int type, const Bytes& data) {
    Bytes bytes = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                   static_cast<uint8_t>(address), static_cast<uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    bytes.push_back(static_cast<uint8_t>(-sum));
    std::string line = ":";
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line + "\r\n";
}

Bytes Data(int count, int seed) {
    Bytes d;
    for (int i = 0; i < count; ++i)
        d.push_back(static_cast<uint8_t>(seed * 31 + i * 7));
    return d;
}

// The image: an address record, then data records, some consecutive (merged into blocks),
// one not, then the end record.
std::string ImageText(bool withEnd = true) {
    std::string t = Record(0, 4, {0x00, 0x01});
    for (int i = 0; i < 5; ++i)
        t += Record(0x100 + 16 * i, 0, Data(16, i));
    t += Record(0x400, 0, Data(10, 9));
    t += Record(0, 4, {0x00, 0x02});
    t += Record(0x10, 0, Data(16, 11));
    if (withEnd)
        t += Record(0, 1, {});
    return t;
}

// The flash contents the text describes, by linear address.
std::map<uint32_t, uint8_t> FlashOf(const std::string& text) {
    std::map<uint32_t, uint8_t> flash;
    uint32_t upper = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t eol = text.find("\r\n", i);
        auto byte = [&](size_t k) {
            return static_cast<uint8_t>(std::stoi(text.substr(i + 1 + 2 * k, 2), nullptr, 16));
        };
        const int count = byte(0), address = byte(1) << 8 | byte(2), type = byte(3);
        if (type == 4)
            upper = static_cast<uint32_t>(byte(4) << 8 | byte(5)) << 16;
        for (int k = 0; type == 0 && k < count; ++k)
            flash[upper + static_cast<uint32_t>(address + k)] = byte(4 + static_cast<size_t>(k));
        i = eol + 2;
    }
    return flash;
}

// What the unit's flash holds after the firmware blocks it received (main segment only).
std::map<uint32_t, uint8_t> FlashOf(const std::vector<Bytes>& blocks) {
    std::map<uint32_t, uint8_t> flash;
    uint32_t upper = 0;
    for (const Bytes& q : blocks) {
        const int address = q[1] | q[2] << 8, type = q[3] & 7;
        if (type == 4)
            upper = static_cast<uint32_t>(q[4] << 8 | q[5]) << 16;
        for (size_t k = 4; type == 0 && k < q.size(); ++k)
            flash[upper + static_cast<uint32_t>(address) + static_cast<uint32_t>(k - 4)] = q[k];
    }
    return flash;
}

void SetI32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A firmware file around the scrambled image: version 1.2.0.331 for IIR units, keeping data.
Bytes FirmwareFileOf(const std::string& text, int flags = (1 << 16) | 1) {
    Bytes file;
    for (char c : std::string("QUENTAHD_FWFILE")) {
        file.push_back(static_cast<uint8_t>(c));
        file.push_back(0);
    }
    file.resize(63, 0);
    SetI32(file, 31, 300);
    SetI32(file, 35, 1);
    SetI32(file, 39, 2);
    SetI32(file, 47, 331);
    SetI32(file, 51, flags);
    SetI32(file, 55, 33); // right after the header
    SetI32(file, 59, 0);
    Bytes image(text.begin(), text.end());
    Scramble(image.data(), image.size());
    file.insert(file.end(), image.begin(), image.end());
    uint8_t sum = 0;
    for (size_t i = 31; i < file.size(); ++i)
        sum = static_cast<uint8_t>(sum + file[i]);
    file[30] = sum;
    return file;
}

class FirmwareUpdate : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        unit.State().statusFlags |= 1; // boot loader
        ASSERT_EQ(protocol().ReadDeviceStatus(), 0);
        ASSERT_EQ(protocol().bootLoader, 1);
    }
    std::string Write(const Bytes& file) {
        const std::string path = home.Path() + "/fw.bin";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return path;
    }
    std::vector<int> Messages() const {
        std::vector<int> out;
        for (const Event& e : application->Named("message"))
            out.push_back(e.a);
        return out;
    }
};

TEST_F(FirmwareUpdate, ImageReachesTheFlash) {
    const std::string text = ImageText();
    application->StartFirmwareUpdate(Write(FirmwareFileOf(text)), 0);
    EXPECT_EQ(Messages(), std::vector<int>{30});
    const auto blocks = writes.Snapshot().firmwareBlocks;
    EXPECT_EQ(FlashOf(blocks), FlashOf(text));
    // Merged: the address record, one block of 48 + one of 32 data bytes, the lone record,
    // the second address record, its data, the end record.
    ASSERT_EQ(blocks.size(), 7u);
    EXPECT_EQ(blocks[0][3] & 0x1F, 0x08 | 0x10 | 4); // main segment, first, type 4
    EXPECT_EQ(blocks[1].size(), 4u + 48);
    EXPECT_EQ(blocks[2].size(), 4u + 32);
    EXPECT_EQ(blocks.back()[3] & 7, 1);
    EXPECT_FALSE(protocol().IsNoAckMode());
}

// Damaged files are refused before anything reaches the unit.
TEST_F(FirmwareUpdate, DamagedFilesSendNothing) {
    const Bytes good = FirmwareFileOf(ImageText());
    Bytes wrongSum = good;
    wrongSum[30] ^= 1;
    Bytes wrongMagic = good;
    wrongMagic[0] = 'X';
    std::string badRecord = ImageText();
    badRecord[badRecord.find("\r\n") - 1] ^= 1; // the first record's checksum digit
    Bytes offsetOutside = good;
    SetI32(offsetOutside, 55, 100000);
    offsetOutside[30] = 0;
    for (size_t i = 31; i < offsetOutside.size(); ++i)
        offsetOutside[30] = static_cast<uint8_t>(offsetOutside[30] + offsetOutside[i]);
    struct Case {
        const char* what;
        Bytes file;
        std::u16string code;
    };
    const std::vector<Case> cases = {
        {"no end record", FirmwareFileOf(ImageText(false)), u"0x000F"},
        {"cut short", FirmwareFileOf(ImageText().substr(0, 60)), u"0x000F"},
        {"record checksum", FirmwareFileOf(badRecord), u"0x0002"},
        {"file sum", wrongSum, u"0x0002"},
        {"magic", wrongMagic, u"0x0024"},
        {"image offset outside the file", offsetOutside, u"0x000F"},
        {"not HEX", FirmwareFileOf("hello\r\n"), u"0x000F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        application->events.clear();
        application->texts.clear();
        const size_t before = RequestCount();
        application->StartFirmwareUpdate(Write(c.file), 0);
        EXPECT_EQ(Messages(), std::vector<int>{31});
        ASSERT_EQ(application->texts.size(), 1u);
        EXPECT_NE(application->texts[0].find(c.code), std::u16string::npos);
        for (uint8_t op : OpcodesSince(before))
            EXPECT_NE(op, 0xE0);
        EXPECT_TRUE(writes.Snapshot().firmwareBlocks.empty());
        // The failure report disconnects; reconnect for the next case.
        if (!protocol().IsConnected()) {
            ASSERT_EQ(protocol().Connect(1), 0);
        }
    }
}

TEST_F(FirmwareUpdate, OlderImageIsRefused) {
    Bytes file = FirmwareFileOf(ImageText());
    SetI32(file, 39, 1); // 1.1 against the unit's 1.2
    file[30] = 0;
    for (size_t i = 31; i < file.size(); ++i)
        file[30] = static_cast<uint8_t>(file[30] + file[i]);
    application->StartFirmwareUpdate(Write(file), 0);
    EXPECT_EQ(Messages(), std::vector<int>{56});
    EXPECT_TRUE(writes.Snapshot().firmwareBlocks.empty());
}

// A file without compatibility flags resets the unit's data: it asks first and sends on No.
TEST_F(FirmwareUpdate, ResetAsksFirst) {
    application->StartFirmwareUpdate(Write(FirmwareFileOf(ImageText(), 0)), 0);
    EXPECT_EQ(Messages(), std::vector<int>{70});
    EXPECT_TRUE(writes.Snapshot().firmwareBlocks.empty());
    application->events.clear();
    application->OnAnswerResetData(7, 0);
    EXPECT_EQ(Messages(), std::vector<int>{30});
    EXPECT_EQ(FlashOf(writes.Snapshot().firmwareBlocks), FlashOf(ImageText()));
}

TEST(FirmwareVersions, CompareMajorAndMinorOnly) {
    EXPECT_EQ(app::Quenta2App::CompareVersions(1, 2, 9, 9, 1, 2, 0, 0), 0);
    EXPECT_EQ(app::Quenta2App::CompareVersions(1, 1, 9, 9, 1, 2, 0, 0), -1);
    EXPECT_EQ(app::Quenta2App::CompareVersions(2, 0, 0, 0, 1, 9, 0, 0), 1);
}

} // namespace
