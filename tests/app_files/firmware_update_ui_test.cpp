// The firmware update as the user starts it (the menu command or the connection's question),
// through the file dialog and the message box's answers, against the simulated unit; and the
// WiFi module's firmware.
#include "tests/app_files/firmware_fixture.h"

#include "app/menu_bar.h"
#include "app/message_box_ui.h"
#include "base/utf16.h"
#include "device/link_packet.h"
#include "platform/controls/file_dialog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

using namespace apptest;
using namespace fwtest;

namespace {

// Records the wait bar's progress and the end of the program instead of ending it.
class UpdateApp : public RecordingApp {
public:
    using RecordingApp::RecordingApp;
    void SetWaitProgress(double fraction) override {
        progress.push_back(fraction);
        if (onProgress)
            onProgress();
    }
    void Exit(int forced) override { events.push_back({"exit", forced}); }
    std::vector<double> progress;
    std::function<void()> onProgress;
};

class FirmwareUpdateUi : public AppTest {
protected:
    // Restarts are waited for on this clock, so they take no time.
    device::LinkClock* Clock() override { return &clock; }

    void SetUp() override {
        AppTest::SetUp();
        // The same application, recording its progress.
        application.reset();
        auto made = std::make_unique<UpdateApp>(mainWindow, Options(home, nullptr, Clock()));
        app = made.get();
        application = std::move(made);
        ASSERT_EQ(application->StartupResult(), 0);
        application->SetSwMode(1);
        protocol().SetUnitPort(server->Port());
        ASSERT_EQ(protocol().Connect(1), 0);
        box = application->GetMessageBox();
        ASSERT_NE(box, nullptr);
        application->events.clear();
    }
    std::string Write(const std::string& name, const Bytes& file) {
        const std::string path = home.Path() + "/" + name;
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
    // The buttons the box shows, in the order OK, Cancel, Yes, No, first, second.
    std::vector<bool> Buttons() const {
        const auto& shown = box->LastLayout().shown;
        return std::vector<bool>(std::begin(shown), std::end(shown));
    }
    // Answers the question on show; it must be the expected one with the expected buttons.
    void Answer(int message, const std::vector<bool>& buttons, int answer) {
        ASSERT_TRUE(box->IsShown()) << message;
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), message);
        EXPECT_EQ(Buttons(), buttons) << message;
        box->Close(answer);
    }
    size_t Count(uint8_t opcode, size_t from = 0) const {
        size_t n = 0;
        for (uint8_t op : OpcodesSince(from))
            n += op == opcode;
        return n;
    }

    const std::vector<bool> kOkOnly{true, false, false, false, false, false};
    const std::vector<bool> kOkCancel{true, true, false, false, false, false};
    const std::vector<bool> kYesNo{false, false, true, true, false, false};
    const std::vector<bool> kYesNoCancel{false, true, true, true, false, false};

    device::VirtualLinkClock clock;
    plat::ScriptedFileDialogs dialogs;
    UpdateApp* app = nullptr;
    app::MessageBoxUI* box = nullptr;
};

// From the menu with settings not stored in the unit: the dialog, Yes to storing them, OK to
// the precautions; the unit is restarted into its boot loader, takes the image with the wait
// bar moving and the firmware update flag held, is restarted into its firmware, and the
// program ends on the answer to "completed".
TEST_F(FirmwareUpdateUi, MenuCommandRunsTheUpdateToItsEnd) {
    const std::string text = ImageText();
    Write("fw.bin", FirmwareFileOf(text));
    dialogs.Push({home.Path() + "/fw.dat"}); // the dialog puts its own extension on
    ASSERT_EQ(application->SendCommand(0, 0xC3, 0, nullptr, 1, nullptr), 0);
    ASSERT_FALSE(protocol().AreSettingsStored());
    // Polls asked for while the blocks go out send nothing.
    int polls = 0;
    app->onProgress = [&] {
        EXPECT_EQ(protocol().ReadChannelStatus(0), 0);
        ++polls;
    };
    const size_t start = RequestCount();

    application->OnMenuCommand(static_cast<int>(app::menu_cmd::UpdateFirmware));
    const auto requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].title, "Open firmware");
    EXPECT_EQ(requests[0].filterName, "Load File (*.bin)");
    EXPECT_EQ(requests[0].extension, ".bin");
    EXPECT_FALSE(protocol().IsPaused());

    Answer(72, kYesNoCancel, app::kAnswerYes);
    EXPECT_TRUE(protocol().AreSettingsStored());
    EXPECT_EQ(Count(0xE1), 1u);
    EXPECT_TRUE(writes.Snapshot().firmwareBlocks.empty());
    Answer(29, kOkCancel, app::kAnswerOk);

    EXPECT_EQ(FlashOf(writes.Snapshot().firmwareBlocks), FlashOf(text));
    std::vector<Bytes> restarts;
    for (const Bytes& q : unit.Requests())
        if (q[0] == 0xEA)
            restarts.push_back(q);
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_EQ(restarts[0][1], 1); // into the boot loader
    EXPECT_EQ(restarts[1][1], 0); // back into the firmware
    EXPECT_EQ(unit.State().statusFlags & 1, 0);

    const std::vector<double>& p = app->progress;
    ASSERT_GE(p.size(), 2u);
    EXPECT_DOUBLE_EQ(p.front(), 0.01);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_GT(p.back(), 0.8);
    EXPECT_LT(p.back(), 1.0);
    EXPECT_GT(polls, 0);
    EXPECT_EQ(Count(0xD4, start), 0u);
    EXPECT_FALSE(application->IsModified());

    Answer(30, kOkOnly, app::kAnswerOk);
    EXPECT_EQ(application->Named("exit"), (std::vector<Event>{{"exit", 1}}));
    // The flag went with the update: a poll on the new link asks the unit again.
    ASSERT_EQ(protocol().Connect(1), 0);
    const size_t before = RequestCount();
    EXPECT_EQ(protocol().ReadChannelStatus(0), 0);
    EXPECT_EQ(Count(0xD4, before), 1u);
}

// The unit rejects the main image's first block after the micro image went through: the
// failure is reported with its code, the link is dropped and the flag and acknowledgements
// are back to normal.
TEST_F(FirmwareUpdateUi, FailureHalfWayIsReported) {
    unit.State().statusFlags |= 1; // already in the boot loader
    ASSERT_EQ(protocol().ReadDeviceStatus(), 0);
    std::mutex lock;
    std::vector<Bytes> blocks;
    unit.SetHandler(0xE0, [&](const Bytes& q) -> Bytes {
        std::lock_guard<std::mutex> hold(lock);
        blocks.push_back(q);
        const bool mainFirst = (q[3] & 0x08) && (q[3] & 0x10);
        return {mainFirst ? uint8_t{0x5F} : device::kAckLower};
    });
    std::string micro = Record(0, 4, {0x00, 0x00});
    for (int i = 0; i < 4; ++i)
        micro += Record(0x40 * i, 0, Data(16, 20 + i));
    micro += Record(0, 1, {});
    const Bytes file = FirmwareFileOf(ImageText(), (1 << 16) | 1, micro);
    dialogs.Push({Write("fw.bin", file)});

    application->UpdateFirmware(0, 0);
    Answer(29, kOkCancel, app::kAnswerOk);

    ASSERT_EQ(Messages().back(), 31);
    EXPECT_NE(application->texts.back().find(u"Code [0x0027]"), std::u16string::npos);
    {
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(FlashOf(std::vector<Bytes>(blocks.begin(), blocks.end() - 1)), FlashOf(micro));
        EXPECT_EQ(blocks.back()[3] & 0x18, 0x18); // the main image's first block, refused
    }
    EXPECT_FALSE(app->progress.empty());
    EXPECT_FALSE(protocol().IsConnected());
    EXPECT_FALSE(protocol().IsNoAckMode());
    EXPECT_FALSE(unit.NoAckMode());
    EXPECT_FALSE(application->Named("deviceInfo").empty());
    EXPECT_TRUE(application->Named("exit").empty());
    application->SetSwMode(1); // the dropped link left the program offline
    ASSERT_EQ(protocol().Connect(1), 0);
    const size_t before = RequestCount();
    EXPECT_EQ(protocol().ReadChannelStatus(0), 0);
    EXPECT_EQ(Count(0xD4, before), 1u);
}

// The ways out before anything is sent: the dialog cancelled, Cancel to storing the settings,
// Cancel to the precautions. Started by the connection's question, a way out also drops the
// link; from the menu it stays.
TEST_F(FirmwareUpdateUi, WaysOutSendNothing) {
    const std::string path = Write("fw.bin", FirmwareFileOf(ImageText()));
    struct Case {
        const char* what;
        int fromConnect;
        bool chooseFile;
        std::vector<std::pair<int, int>> answers; // message, answer
        std::vector<int> messages;
    };
    const std::vector<Case> cases = {
        {"dialog cancelled, menu", 0, false, {}, {}},
        {"dialog cancelled, connection", 1, false, {}, {}},
        {"store question cancelled", 0, true, {{72, app::kAnswerCancel}}, {72}},
        {"precautions cancelled, menu", 0, true, {{72, app::kAnswerNo}, {29, app::kAnswerCancel}}, {72, 29}},
        {"precautions cancelled, connection", 1, true, {{29, app::kAnswerCancel}}, {29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!protocol().IsConnected()) {
            ASSERT_EQ(protocol().Connect(1), 0);
        }
        ASSERT_EQ(application->SendCommand(0, 0xC3, 0, nullptr, 1, nullptr), 0); // unstored
        application->events.clear();
        const size_t before = RequestCount();
        dialogs.Push({c.chooseFile ? std::optional<std::string>(path) : std::nullopt});
        // The connection's question asks nothing about storing.
        application->UpdateFirmware(c.fromConnect, c.fromConnect ? 0 : 1);
        for (const auto& [message, answer] : c.answers)
            Answer(message, message == 72 ? kYesNoCancel : kOkCancel, answer);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_FALSE(box->IsShown());
        EXPECT_EQ(Count(0xE0, before) + Count(0xEA, before) + Count(0xE1, before), 0u);
        EXPECT_EQ(protocol().IsConnected(), c.fromConnect ? 0 : 1);
        EXPECT_FALSE(protocol().IsPaused());
    }
}

// A data-resetting update asks 70 (Yes/No) and, in rescue mode, 71 (OK/Cancel); the answers
// given in the box reach their callback.
TEST_F(FirmwareUpdateUi, ResetQuestionsTakeTheirAnswers) {
    unit.State().statusFlags |= 1;
    ASSERT_EQ(protocol().ReadDeviceStatus(), 0);
    const std::string text = ImageText();
    const std::string path = Write("fw.bin", FirmwareFileOf(text, 0));

    dialogs.Push({path});
    application->UpdateFirmware(0, 0);
    Answer(29, kOkCancel, app::kAnswerOk);
    Answer(70, kYesNo, app::kAnswerNo);
    EXPECT_EQ(Messages().back(), 30);
    EXPECT_EQ(FlashOf(writes.Snapshot().firmwareBlocks), FlashOf(text));
    box->Close(app::kAnswerOk);

    ASSERT_EQ(protocol().Connect(1), 0);
    application->SetSwMode(2);
    for (int answer : {app::kAnswerCancel, app::kAnswerOk}) {
        SCOPED_TRACE(answer);
        application->events.clear();
        const size_t blocksBefore = writes.Snapshot().firmwareBlocks.size();
        dialogs.Push({path});
        application->UpdateFirmware(0, 0);
        Answer(29, kOkCancel, app::kAnswerOk);
        Answer(71, kOkCancel, answer);
        const size_t sent = writes.Snapshot().firmwareBlocks.size() - blocksBefore;
        if (answer == app::kAnswerOk) {
            EXPECT_EQ(Messages().back(), 30);
            EXPECT_GT(sent, 0u);
        } else {
            EXPECT_EQ(Messages(), (std::vector<int>{29, 71}));
            EXPECT_EQ(sent, 0u);
        }
    }
}

// Yes to "save before the data are reset": the setup is read from the unit and saved where
// the user says, then the update runs.
TEST_F(FirmwareUpdateUi, YesSavesTheSetupFirst) {
    const std::string text = ImageText();
    const std::string saved = home.Path() + "/before.vxm";
    dialogs.Push({Write("fw.bin", FirmwareFileOf(text, 0))});
    dialogs.Push({saved});
    ASSERT_FALSE(protocol().IsSetupRead());
    application->UpdateFirmware(0, 0);
    Answer(29, kOkCancel, app::kAnswerOk);
    const size_t before = RequestCount();
    Answer(70, kYesNo, app::kAnswerYes);
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_TRUE(dialogs.Requests()[1].save);
    EXPECT_TRUE(std::filesystem::exists(saved));
    // Read first, then the restart into the boot loader and the blocks.
    const std::vector<uint8_t> ops = OpcodesSince(before);
    const auto restart = std::find(ops.begin(), ops.end(), uint8_t{0xEA});
    ASSERT_NE(restart, ops.end());
    EXPECT_GT(restart - ops.begin(), 10);
    EXPECT_EQ(Messages().back(), 30);
    EXPECT_EQ(FlashOf(writes.Snapshot().firmwareBlocks), FlashOf(text));
}

// The WiFi module's firmware goes in pieces of 32768 bytes, the remainder first, each with
// the number still to come; a refused piece ends the sending with its result.
TEST_F(FirmwareUpdateUi, WifiModuleFirmwareInPieces) {
    auto pieces = [&](size_t from) {
        std::vector<Bytes> out;
        for (const Bytes& q : RequestsSince(from))
            if (q[0] == 'W')
                out.push_back(q);
        return out;
    };
    // Letter, its swap, pieces word, length, sum, data.
    auto word = [](const Bytes& q, size_t at) { return q[at] | q[at + 1] << 8; };
    struct Case {
        size_t size;
        std::vector<int> lengths;
    };
    for (const Case& c : {Case{65536, {32768, 32768}}, Case{40000, {7232, 32768}}, Case{100, {100}}}) {
        SCOPED_TRACE(c.size);
        Bytes data(c.size);
        for (size_t i = 0; i < c.size; ++i)
            data[i] = static_cast<uint8_t>(i * 13 + i / 256);
        const size_t before = RequestCount();
        EXPECT_EQ(application->SendWifiModuleFirmware(Write("module.bin", data)), 0);
        const auto sent = pieces(before);
        ASSERT_EQ(sent.size(), c.lengths.size());
        Bytes joined;
        for (size_t i = 0; i < sent.size(); ++i) {
            const int remaining = static_cast<int>(sent.size() - i - 1);
            EXPECT_EQ(word(sent[i], 2), i == 0 ? (remaining | 0x8000) : remaining);
            EXPECT_EQ(word(sent[i], 4), c.lengths[i]);
            joined.insert(joined.end(), sent[i].begin() + 8, sent[i].end());
        }
        EXPECT_EQ(joined, data);
    }

    // With the wait bar up already, the error reply meets the first piece.
    const std::string big = Write("module.bin", Bytes(3 * 32768, 0x55));
    application->SetBusy(1, 2, 0);
    unit.InjectErrorReply(0x5F);
    size_t before = RequestCount();
    EXPECT_NE(application->SendWifiModuleFirmware(big), 0);
    EXPECT_EQ(pieces(before).size(), 1u);

    // A file that cannot be read (missing, a folder) sends nothing and says which and why.
    std::filesystem::create_directory(home.Path() + "/folder.bin");
    for (const auto& [name, reason] : {std::pair{"/missing.bin", u"No such file or directory"},
                                       std::pair{"/folder.bin", u"Is a directory"}}) {
        SCOPED_TRACE(name);
        before = RequestCount();
        application->events.clear();
        EXPECT_EQ(application->SendWifiModuleFirmware(home.Path() + name), 10);
        EXPECT_EQ(RequestCount(), before);
        EXPECT_FALSE(application->IsBusy());
        ASSERT_EQ(Messages(), std::vector<int>{10});
        EXPECT_NE(application->texts.back().find(Utf8ToUtf16(home.Path() + name)), std::u16string::npos);
        EXPECT_NE(application->texts.back().find(reason), std::u16string::npos);
    }
}

} // namespace
