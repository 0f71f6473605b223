// Setup and preset files through the application against the simulated unit: save, load and
// send, old versions, the header checks, damaged bodies and failed saves.
#include "tests/app/app_fixture.h"
#include "tests/model_setup/body_fixture.h"

#include "app/message_box_ui.h"
#include "base/utf16.h"
#include "platform/controls/file_dialog.h"
#include "tests/support/file_bytes.h"
#include "tests/support/unreadable_file.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace apptest;

namespace {

using testfiles::ReadAll;
using testfiles::WithDouble;
using testfiles::WriteAll;

void SetI32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A header as the program writes it, for a body of the given file version.
Bytes Header(unsigned version, int kind, int mode, int firmware) {
    Bytes b;
    for (char c : std::string("quentaHD")) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
    }
    b.resize(version >= 255 ? 60 : 44, 0);
    SetI32(b, 16, 1);
    SetI32(b, 20, 2);
    SetI32(b, 28, static_cast<int32_t>(version));
    SetI32(b, 32, kind);
    SetI32(b, 36, mode);
    SetI32(b, 40, firmware);
    return b;
}

class SetupFiles : public AppTest {
protected:
    std::string File(const std::string& name) const { return home.Path() + "/" + name; }

    // The writes between the begin and end of a whole-setup write.
    std::vector<Bytes> SetupWrites(const std::vector<Bytes>& requests) {
        size_t begin = requests.size(), end = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            if (!requests[i].empty() && requests[i][0] == 0xC1 && begin == requests.size())
                begin = i;
            if (!requests[i].empty() && requests[i][0] == 0xC0)
                end = i;
        }
        if (begin >= end)
            return {};
        return std::vector<Bytes>(requests.begin() + static_cast<long>(begin),
                                  requests.begin() + static_cast<long>(end));
    }
    std::vector<int> Messages() const {
        std::vector<int> out;
        for (const Event& e : application->Named("message"))
            out.push_back(e.a);
        return out;
    }
    void ChangeModel() {
        for (auto& o : model().outputs)
            for (auto& b : o->blocks) {
                b.level -= 1.5;
                if (b.delay)
                    b.delay->delay += 7;
            }
    }
};

// A saved setup, loaded after the model changed, gives the unit the same writes each time
// (whatever the model held before), and the same opcodes as the setup it was saved from; the
// title shows the file and the setup is unmodified. (Reading designs the crossovers again,
// which can move a frequency by a float's last bit, so the saved model's own writes are
// compared by shape only.)
TEST_F(SetupFiles, SavedSetupLoadsAndSendsTheSameValues) {
    const std::string path = File("car.vxm");
    application->SetModified(1);
    ASSERT_EQ(application->SaveSetupFile(path, 1, -1), 1);
    EXPECT_FALSE(application->IsModified());
    const auto original =
        SetupWrites(Requests([&] { application->SendCommand(0, 0xFF05, -1, nullptr, 0, nullptr); }));
    ASSERT_FALSE(original.empty());

    std::vector<Bytes> loads[2];
    for (auto& sent : loads) {
        ChangeModel();
        application->SetModified(1);
        application->events.clear();
        sent = SetupWrites(Requests([&] { application->LoadSetupFile(path, 1, -1); }));
        EXPECT_EQ(Messages(), std::vector<int>{38});
        EXPECT_FALSE(application->IsModified());
        EXPECT_EQ(application->CurrentFile(), Utf8ToUtf16(path));
        EXPECT_EQ(application->Named("reload").size(), 1u);
    }
    EXPECT_EQ(loads[1], loads[0]);
    ASSERT_EQ(loads[0].size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
        EXPECT_EQ(loads[0][i].size(), original[i].size());
        EXPECT_EQ(loads[0][i][0], original[i][0]);
    }
}

// Presets of one memory and of all memories go through the same header; loading one sets the
// same values whatever the model held before.
TEST_F(SetupFiles, PresetsRoundTrip) {
    for (int memory : {2, -1}) {
        SCOPED_TRACE(memory);
        const std::string path = File(memory < 0 ? "all.prs" : "one.pro");
        const int kind = memory < 0 ? 3 : 2;
        ASSERT_EQ(application->SaveSetupFile(path, kind, memory), 1);
        Bytes bodies[2];
        for (Bytes& body : bodies) {
            ChangeModel();
            application->events.clear();
            application->LoadSetupFile(path, kind, memory);
            EXPECT_EQ(Messages(), std::vector<int>{38});
            model().WritePresetBody(body, memory);
        }
        EXPECT_EQ(bodies[1], bodies[0]);
        EXPECT_TRUE(application->CurrentFile().empty());
    }
}

// Files of older versions (their body right after a 44-byte header below 255) load.
TEST_F(SetupFiles, OldVersionsLoad) {
    for (unsigned v : {213u, 254u, 255u, 292u}) {
        SCOPED_TRACE(v);
        model().bank->specialMemory = 0;
        Bytes file = Header(v, 1, 1, 1);
        const Bytes body = BodyFixture(v).SetupBody();
        file.insert(file.end(), body.begin(), body.end());
        WriteAll(File("old.vxm"), file);
        application->events.clear();
        application->LoadSetupFile(File("old.vxm"), 1, -1);
        EXPECT_EQ(Messages(), std::vector<int>{38});
        EXPECT_EQ(model().bank->specialMemory, 5);
    }
}

// Every refusal shows its message, leaves the model as it was and sends nothing.
TEST_F(SetupFiles, RefusalsChangeNothing) {
    // A level no other value in the file has, to find it by.
    constexpr double kLevel = -7.3125;
    model().outputs[0]->blocks[0].level = kLevel;
    const std::string good = File("good.vxm");
    ASSERT_EQ(application->SaveSetupFile(good, 1, -1), 1);
    const Bytes file = ReadAll(good);
    ChangeModel();
    Bytes before;
    model().WriteSetupBody(before);

    struct Case {
        const char* what;
        std::function<Bytes()> make;
        int kind;
        int message;
    };
    const std::vector<Case> cases = {
        {"old preset format", [] { return Bytes{'p', 'r', 'e', 's', 'e', 't', 1, 2, 3}; }, 1, 52},
        {"wrong magic",
         [&] {
             Bytes b = file;
             b[2] = 'X';
             return b;
         },
         1, 11},
        {"header cut short", [&] { return Bytes(file.begin(), file.begin() + 30); }, 1, 11},
        {"newer program",
         [&] {
             Bytes b = file;
             SetI32(b, 28, 331);
             return b;
         },
         1, 12},
        {"other kind", [&] { return file; }, 2, 13},
        {"twin-unit file",
         [&] {
             Bytes b = file;
             SetI32(b, 36, 3);
             return b;
         },
         1, 14},
        {"truncated body", [&] { return Bytes(file.begin(), file.end() - 100); }, 1, 10},
        {"body cut to nothing", [&] { return Bytes(file.begin(), file.begin() + 60); }, 1, 10},
        // Values reach the unit as floats: one that is none, or that no float holds, would
        // have gone out as a NaN or infinite gain.
        {"level not a number", [&] { return WithDouble(file, kLevel, std::nan("")); }, 1, 10},
        {"level infinite", [&] { return WithDouble(file, kLevel, -HUGE_VAL); }, 1, 10},
        {"level beyond a float", [&] { return WithDouble(file, kLevel, 1e300); }, 1, 10},
        {"missing file", [] { return Bytes(); }, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("case.vxm");
        std::filesystem::remove(path);
        if (std::string(c.what) != "missing file")
            WriteAll(path, c.make());
        application->events.clear();
        const size_t requests = RequestCount();
        application->LoadSetupFile(path, c.kind, -1);
        EXPECT_EQ(Messages(), std::vector<int>{c.message});
        EXPECT_EQ(RequestCount(), requests);
        Bytes after;
        model().WriteSetupBody(after);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(application->Named("reload").empty());
    }
}

// A chosen file that cannot be read (a folder named like a setup, a file without read access,
// a pipe) is refused with message 10, the file's name and the reason; the program goes on,
// the model is as it was and nothing reaches the unit. The folder once ended the program.
TEST_F(SetupFiles, FileThatCannotBeReadIsNamedWithItsReason) {
    ASSERT_EQ(application->SaveSetupFile(File("locked.vxm"), 1, -1), 1);
    std::filesystem::create_directory(File("x.vxm"));
    ASSERT_EQ(mkfifo(File("pipe.vxm").c_str(), 0644), 0);
    ChangeModel();
    Bytes before;
    model().WriteSetupBody(before);
    // What the dialog sends by itself (it pauses the unit's poll), with nothing chosen.
    size_t requests = RequestCount();
    {
        plat::ScriptedFileDialogs dialogs;
        dialogs.Push({std::nullopt});
        application->LoadSetupDialog();
    }
    const std::vector<uint8_t> dialogAlone = OpcodesSince(requests);
    struct Case {
        std::string path;
        const char* reason;
    };
    for (const Case& c :
         {Case{File("x.vxm"), "Is a directory"}, Case{File("locked.vxm"), "Permission denied"},
          Case{File("pipe.vxm"), "Not a regular file"}}) {
        SCOPED_TRACE(c.path);
        UnreadableFile locked(File("locked.vxm"));
        application->events.clear();
        requests = RequestCount();
        plat::ScriptedFileDialogs dialogs;
        dialogs.Push({c.path});
        application->LoadSetupDialog();
        ASSERT_EQ(Messages(), std::vector<int>{10});
        const std::string text = Utf16ToUtf8(application->texts.back());
        EXPECT_NE(text.find("Error loading file."), std::string::npos) << text;
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(OpcodesSince(requests), dialogAlone);
        Bytes after;
        model().WriteSetupBody(after);
        EXPECT_EQ(after, before);
    }
}

// A FIR setup is read again after its question: a file that became a folder meanwhile is
// refused as any other, not thrown out of the answer.
TEST_F(SetupFiles, FirSetupThatBecameAFolderIsRefused) {
    const std::string path = File("fir.vxm");
    ASSERT_EQ(application->SaveSetupFile(path, 1, -1), 1);
    Bytes file = ReadAll(path);
    SetI32(file, 40, 2);
    WriteAll(path, file);
    application->LoadSetupFile(path, 1, -1);
    ASSERT_EQ(Messages().back(), 86);
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    application->events.clear();
    const size_t requests = RequestCount();
    application->GetMessageBox()->Close(app::kAnswerNo);
    ASSERT_EQ(Messages(), std::vector<int>{10});
    EXPECT_NE(application->texts.back().find(u"Is a directory"), std::u16string::npos);
    EXPECT_EQ(RequestCount(), requests);
}

// The name and the reason also come with a save that fails and with a damaged file.
TEST_F(SetupFiles, FailedSaveAndDamagedFileAreNamed) {
    std::filesystem::create_directory(File("taken.vxm"));
    EXPECT_EQ(application->SaveSetupFile(File("taken.vxm"), 1, -1), 0);
    ASSERT_EQ(Messages(), std::vector<int>{9});
    EXPECT_NE(application->texts.back().find(Utf8ToUtf16(File("taken.vxm"))), std::u16string::npos);
    EXPECT_NE(application->texts.back().find(u"Is a directory"), std::u16string::npos);

    WriteAll(File("bad.vxm"), Bytes{'q', 0, 'x'});
    application->events.clear();
    application->LoadSetupFile(File("bad.vxm"), 1, -1);
    ASSERT_EQ(Messages(), std::vector<int>{11});
    EXPECT_EQ(application->texts.back(), u"File is corrupted.\n\n" + Utf8ToUtf16(File("bad.vxm")));
}

// A damaged count inside the body: refused, nothing loaded or sent.
TEST_F(SetupFiles, DamagedBodyIsRefused) {
    BodyFixture fixture(292);
    Bytes body = fixture.SetupBody();
    ASSERT_FALSE(fixture.CountOffsets().empty());
    SetI32(body, fixture.CountOffsets()[0], 100000);
    Bytes file = Header(292, 1, 1, 1);
    file.insert(file.end(), body.begin(), body.end());
    WriteAll(File("bad.vxm"), file);
    Bytes before;
    model().WriteSetupBody(before);
    const size_t requests = RequestCount();
    application->LoadSetupFile(File("bad.vxm"), 1, -1);
    EXPECT_EQ(Messages(), std::vector<int>{10});
    EXPECT_EQ(RequestCount(), requests);
    Bytes after;
    model().WriteSetupBody(after);
    EXPECT_EQ(after, before);
}

// A preset whose level is no number: refused before the memory changes, nothing sent.
TEST_F(SetupFiles, PresetWithAValueOutOfRangeIsRefused) {
    constexpr double kLevel = -7.3125;
    model().outputs[0]->blocks[2].level = kLevel;
    ASSERT_EQ(application->SaveSetupFile(File("one.pro"), 2, 2), 1);
    WriteAll(File("one.pro"), WithDouble(ReadAll(File("one.pro")), kLevel, std::nan("")));
    ChangeModel();
    Bytes before;
    model().WriteSetupBody(before);
    application->events.clear();
    const size_t requests = RequestCount();
    application->LoadSetupFile(File("one.pro"), 2, 2);
    EXPECT_EQ(Messages(), std::vector<int>{10});
    EXPECT_EQ(RequestCount(), requests);
    Bytes after;
    model().WriteSetupBody(after);
    EXPECT_EQ(after, before);
}

// A FIR setup waits for the question, which offers Yes, No and Cancel; Cancel in the box
// drops it, No loads it as it is.
TEST_F(SetupFiles, FirSetupAsksFirst) {
    app::MessageBoxUI* box = application->GetMessageBox();
    ASSERT_NE(box, nullptr);
    const std::string path = File("fir.vxm");
    ASSERT_EQ(application->SaveSetupFile(path, 1, -1), 1);
    application->LoadSetupFile(path, 1, -1);
    ASSERT_EQ(application->SaveSetupFile(path, 1, -1), 1);
    Bytes file = ReadAll(path);
    SetI32(file, 40, 2);
    WriteAll(path, file);
    const double saved = model().outputs[0]->blocks[0].level;
    ChangeModel();
    const double changed = model().outputs[0]->blocks[0].level;
    while (box->IsShown())
        box->Close(app::kAnswerOk); // the earlier loads' reports
    application->events.clear();
    size_t requests = RequestCount();
    application->LoadSetupFile(path, 1, -1);
    EXPECT_EQ(Messages(), std::vector<int>{86});
    EXPECT_EQ(model().outputs[0]->blocks[0].level, changed);
    EXPECT_EQ(RequestCount(), requests);
    ASSERT_TRUE(box->IsShown());
    const auto& buttons = box->LastLayout().shown; // OK, Cancel, Yes, No, first, second
    EXPECT_EQ(std::vector<bool>(std::begin(buttons), std::end(buttons)),
              (std::vector<bool>{false, true, true, true, false, false}));
    box->Close(app::kAnswerCancel);
    EXPECT_EQ(model().outputs[0]->blocks[0].level, changed);
    EXPECT_EQ(RequestCount(), requests);

    application->LoadSetupFile(path, 1, -1);
    application->events.clear();
    box->Close(app::kAnswerNo);
    EXPECT_EQ(model().outputs[0]->blocks[0].level, saved);
    EXPECT_EQ(Messages(), std::vector<int>{38});
    EXPECT_GT(RequestCount(), requests);
}

// A save that cannot be written keeps the old file and says so: a read-only folder (not for
// root, who writes there anyway), a write cut short by the file size limit, a missing folder.
TEST_F(SetupFiles, FailedSaveKeepsTheOldFile) {
    const std::string folder = File("locked");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/car.vxm";
    WriteAll(path, Bytes{1, 2, 3});
    ChangeModel();
    auto expectKept = [&] {
        EXPECT_EQ(Messages(), std::vector<int>{9});
        EXPECT_EQ(ReadAll(path), (Bytes{1, 2, 3}));
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            ++files;
            EXPECT_EQ(entry.path().filename(), "car.vxm");
        }
        EXPECT_EQ(files, 1u);
    };
    if (geteuid() != 0) {
        chmod(folder.c_str(), 0555);
        application->events.clear();
        EXPECT_EQ(application->SaveSetupFile(path, 1, -1), 0);
        chmod(folder.c_str(), 0755);
        expectKept();
    }
    {
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit small = old;
        small.rlim_cur = 1000;
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        application->events.clear();
        const int saved = application->SaveSetupFile(path, 1, -1);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(saved, 0);
        expectKept();
    }
    application->events.clear();
    EXPECT_EQ(application->SaveSetupFile(File("missing/car.vxm"), 1, -1), 0);
    EXPECT_EQ(Messages(), std::vector<int>{9});
}

// The dialogs: the expected extension replaces any other, an existing file is replaced only
// after the overwrite question, and cancelling does nothing.
TEST_F(SetupFiles, Dialogs) {
    plat::ScriptedFileDialogs dialogs;
    dialogs.Push({File("a.txt")});
    EXPECT_EQ(application->SaveSetupDialog(), 1);
    EXPECT_TRUE(std::filesystem::exists(File("a.vxm")));
    EXPECT_FALSE(std::filesystem::exists(File("a.txt")));

    const Bytes first = ReadAll(File("a.vxm"));
    ChangeModel();
    dialogs.Push({File("a.vxm"), false});
    EXPECT_EQ(application->SaveSetupDialog(), 0);
    EXPECT_EQ(ReadAll(File("a.vxm")), first);
    dialogs.Push({File("a.vxm"), true});
    EXPECT_EQ(application->SaveSetupDialog(), 1);
    EXPECT_NE(ReadAll(File("a.vxm")), first);
    // The question is asked for the name as it is saved, after its extension was replaced.
    dialogs.Push({File("a.txt"), false});
    EXPECT_EQ(application->SaveSetupDialog(), 0);
    EXPECT_EQ(dialogs.OverwriteQuestions(),
              (std::vector<std::string>{File("a.vxm"), File("a.vxm"), File("a.vxm")}));

    dialogs.Push({File("p")});
    EXPECT_EQ(application->SavePresetDialog(-1), 1);
    EXPECT_TRUE(std::filesystem::exists(File("p.prs")));
    dialogs.Push({std::nullopt});
    EXPECT_EQ(application->SavePresetDialog(3), 0);

    application->events.clear();
    dialogs.Push({File("p.prs")});
    application->LoadPresetDialog(-1);
    EXPECT_EQ(Messages(), std::vector<int>{38});
    EXPECT_FALSE(protocol().IsPaused());

    const auto requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].extension, ".vxm");
    EXPECT_EQ(requests[0].filterName, "Setup Files (*.vxm)");
    // Presets are not offered as setup files; setup and preset dialogs share their folder.
    EXPECT_EQ(requests[4].filterName, "All Presets Files (*.prs)");
    EXPECT_EQ(requests[5].extension, ".pro");
    EXPECT_EQ(requests[5].filterName, "Preset Files (*.pro)");
    for (const auto& r : requests)
        EXPECT_EQ(r.folderKind, "Setup");
    EXPECT_FALSE(requests[6].save);
    EXPECT_EQ(requests[6].extension, ".prs");
}

} // namespace
