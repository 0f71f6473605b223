// The unit firmware update against the simulated unit in boot-loader mode: a fixture image
// ends up in the unit's flash as it is, damaged files send nothing.
#include "tests/app_files/firmware_fixture.h"

#include "base/utf16.h"

#include <filesystem>
#include <fstream>

using namespace apptest;
using namespace fwtest;

namespace {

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

// A firmware file that is a folder sends nothing and says which and why: it ended the program.
TEST_F(FirmwareUpdate, AFolderIsRefusedWithItsReason) {
    const std::string folder = home.Path() + "/update.bin";
    std::filesystem::create_directory(folder);
    application->events.clear();
    const size_t before = RequestCount();
    application->StartFirmwareUpdate(folder, 0);
    ASSERT_EQ(Messages(), std::vector<int>{11});
    EXPECT_NE(application->texts.back().find(Utf8ToUtf16(folder)), std::u16string::npos);
    EXPECT_NE(application->texts.back().find(u"Is a directory"), std::u16string::npos);
    for (uint8_t op : OpcodesSince(before))
        EXPECT_NE(op, 0xE0);
    EXPECT_TRUE(writes.Snapshot().firmwareBlocks.empty());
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
