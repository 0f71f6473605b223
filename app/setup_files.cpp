// Setup and preset files: the common header, loading with its checks, the deferred load of a
// FIR setup, saving, and the file dialogs.
#include "app/file_message.h"
#include "app/message_box_ui.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "device/protocol/firmware_features.h"

#include "base/atomic_file.h"
#include "base/file_read.h"
#include "base/utf16.h"
#include "base/utilities.h"
#include "platform/controls/file_dialog.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace app {
namespace {

// Sixteen bytes of magic, four 32-bit program version numbers from byte 16, then the kind at 32,
// the software mode at 36 and the firmware type at 40: 16 + 16 + 12 = 44. LoadSetupFile reads
// these offsets directly, so the order of writing in SaveSetupFile must keep to them.
constexpr size_t kHeaderBytes = 44;
constexpr size_t kDeviceVersionBytes = 16;
// Files whose fourth version number is at least 255 carry 16 more bytes between header and body.
// Their body starts at 60, that of older files at 44.
constexpr unsigned kDeviceVersionSince = 255;
// Stored as UTF-16, low byte first. Only the eight characters are written and compared, not the
// terminating zero.
constexpr char16_t kMagic[] = u"quentaHD";

// Appends the value low byte first on every host, as ReadLe32 expects it. The conversion to
// unsigned keeps the shifts well defined for negative numbers; -1 becomes FF FF FF FF.
void PutI32(std::vector<uint8_t>& b, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Far beyond any setup or preset; a larger file is no file of ours.
constexpr size_t kMaxSetupFileBytes = size_t{64} << 20;

// A body the model refuses is cut short or holds a value no setup has; stderr tells which.
constexpr char kBodyProblem[] = "The file is damaged or ends too early.";

} // namespace

// Kind 1 is a whole setup, 2 the preset of one memory, 3 the presets of all memories; memory is -1
// where no single one is meant. The header checks run in order and the first that fails shows its
// own message and ends the load, before the model or the unit has been touched.
void Quenta2App::LoadSetupFile(const std::string& path, int kind, int memory) {
    // Returns void, so that each check can report and leave in a single return statement.
    auto refuse = [this, &path](int message, int icon, const std::string& reason = {}) {
        ShowMessage(message, icon, kButtonsOk, FileMessageText(*this, message, path, reason));
    };
    std::vector<uint8_t> file;
    if (const int error = ReadRegularFile(path, kMaxSetupFileBytes, &file))
        return refuse(10, kIconError, FileErrorText(error));
    // Tested ahead of the magic, which such a file would fail too, so that it gets message 52
    // instead of 11.
    if (file.size() >= 6 && std::memcmp(file.data(), "preset", 6) == 0)
        return refuse(52, kIconWarning);
    // A header cut short is as corrupted as a wrong magic.
    bool magicOk = file.size() >= kHeaderBytes;
    // A file that is too short skips the loop, so no byte past its end is read. Character i lies
    // at bytes 2i and 2i + 1; the first, q, must be 71 00 in hex.
    for (size_t i = 0; magicOk && i < 8; ++i)
        magicOk = file[2 * i] == static_cast<uint8_t>(kMagic[i]) && file[2 * i + 1] == 0;
    if (!magicOk)
        return refuse(11, kIconWarning);
    const auto version = static_cast<unsigned>(ReadLe32(file.data() + 28));
    // Compared unsigned, so a negative number in the file counts as huge and is refused as newer
    // than the program.
    if (version > static_cast<unsigned>(programVersion_[3]))
        return refuse(12, kIconWarning);
    if (ReadLe32(file.data() + 32) != kind)
        return refuse(13, kIconWarning);
    const int fileMode = ReadLe32(file.data() + 36);
    const int mode = model_->swMode;
    // Only modes 1 and 3 exclude each other; every other pairing goes on to the next check.
    if ((mode == 1 && fileMode == 3) || (mode == 3 && fileMode == 1))
        return refuse(14, kIconWarning);
    const int fileFirmware = ReadLe32(file.data() + 40);
    // Without a unit the program's own build stands for the unit's.
    const unsigned unitBuild =
        static_cast<unsigned>(protocol_->IsConnected() ? UnitFirmwareBuild(-1) : programVersion_[3]);
    // A file of the same firmware type passes with any build. One of another type needs a unit
    // build that has reached the minimum for this feature.
    if (fileFirmware != protocol_->GetFirmwareType() &&
        unitBuild < static_cast<unsigned>(MinFirmwareBuild(device::feature::kInputRange, -1)))
        return refuse(57, kIconWarning);
    size_t bodyOffset = kHeaderBytes;
    if (version >= kDeviceVersionSince) {
        // The earlier size check covered only 44 bytes. Without this one, a file of 50 bytes would
        // put the body offset of 60 beyond its end, which subspan does not allow.
        if (file.size() < kHeaderBytes + kDeviceVersionBytes)
            return refuse(11, kIconWarning);
        bodyOffset += kDeviceVersionBytes;
    }
    // Nothing is read into the model yet. The request is stored before the question is shown, so
    // that OnAnswerFirSetup finds it, and the bytes read here are dropped.
    if (fileFirmware == 2) {
        pendingLoad_ = PendingSetupLoad{path, bodyOffset, kind, memory, version};
        ShowMessage(86, kIconQuestion, kButtonsYesNoCancel, MessageText(86));
        return;
    }
    const int rc = ReadFileBody(std::span(file).subspan(bodyOffset), path, kind, version,
                                protocol_->GetOptionLevel(), memory, 1);
    if (rc < 0)
        return refuse(10, kIconError, kBodyProblem);
    if (rc == 0)
        return refuse(37, kIconWarning);
    // Without a connection the model alone takes the new values and message 38 is left out.
    if (protocol_->IsConnected() && unit::SendOn(*this, unit::JobWriteSetup, memory) == 0)
        ShowMessage(38, kIconInformation, kButtonsOk, MessageText(38));
}

// Returns 1 when the body was read, 0 when the model reports a mismatch and -1 when the body is
// damaged or truncated. The body is gone through twice: a check pass that may refuse it, then the
// pass that fills the model with the unit paused. A caller that still has to change the model
// passes reload 0 and reloads the panels itself.
int Quenta2App::ReadFileBody(std::span<const uint8_t> body, const std::string& path, int kind,
                             unsigned version, int optionLevel, int memory, int reload) {
    // A damaged or truncated body is refused before the unit is paused, so that nothing at
    // all reaches the unit for it.
    if (kind == 1 || kind == 2 || kind == 3) {
        // Kind 3 hands over -1 in place of a memory number. Any result but kOk ends here as -1, so
        // a return of 0 can come only from the second pass.
        const BodyReadResult check = kind == 1
                                         ? model_->CheckSetupBody(version, optionLevel, body)
                                         : model_->CheckPresetBody(version, body, kind == 3 ? -1 : memory);
        if (check != BodyReadResult::kOk) {
            std::fprintf(stderr, "%s: %s body\n", path.c_str(),
                         check == BodyReadResult::kTruncated ? "truncated" : "damaged");
            return -1;
        }
    }
    // The result tells whether this call began the pause. A pause that was already in force is
    // left for its owner to end.
    const int pausedHere = protocol_->SetPaused(1);
    BodyReadResult read = BodyReadResult::kOk;
    if (kind == 1) {
        read = model_->ReadCheckedSetupBody(version, optionLevel, body);
        if (read == BodyReadResult::kOk) {
            MemoryBank& bank = *model_->bank;
            const int m = bank.passThroughFlag ? bank.passThroughMemory : GetCurrentMemory();
            // The range test comes first because m is used as an index; a number outside the
            // memories counts as not FIR.
            const bool fir = m >= 0 && m < MemoryBank::kMemories && bank.memories[m]->firMode;
            if (fir)
                bank.eqKind = 0;
            // The type follows the firMode of the memory just loaded, not the firmware field of
            // the file header. Like the title, it changes only after a successful read.
            protocol_->SetFirmwareType(fir ? 2 : 1);
            ResetFlattenerLevel();
            SetFileTitle(path);
        }
    } else if (kind == 2 || kind == 3) {
        read = model_->ReadCheckedPresetBody(version, body, kind == 3 ? -1 : memory);
    }
    const int result = read == BodyReadResult::kOk ? 1 : read == BodyReadResult::kMismatch ? 0 : -1;
    if (result < 0)
        std::fprintf(stderr, "%s: %s body\n", path.c_str(),
                     read == BodyReadResult::kTruncated ? "truncated" : "damaged");
    if (result == 1 && reload)
        ReloadPanels();
    // Failed reads come through here as well. A return added between the pause and this point
    // would leave the unit paused.
    if (pausedHere)
        protocol_->SetPaused(0);
    return result;
}

// Second half of the load that LoadSetupFile put off. Yes converts the setup to IIR, No loads it
// as it is, and any other answer drops it.
void Quenta2App::OnAnswerFirSetup(int answer, int remember) {
    (void)remember;
    std::optional<PendingSetupLoad> load;
    // Empties pendingLoad_ whatever the answer is, so a request is used at most once and a second
    // answer finds nothing to do.
    load.swap(pendingLoad_);
    if (!load || (answer != kAnswerYes && answer != kAnswerNo))
        return;
    // Read again: the file may have changed while the question was open.
    std::vector<uint8_t> file;
    const int error = ReadRegularFile(load->path, kMaxSetupFileBytes, &file);
    // Offset and version are those found at the first reading. A file now shorter than the offset
    // counts as damaged; the test also keeps subspan within bounds.
    const int rc = error || file.size() < load->bodyOffset
                       ? -1
                       : ReadFileBody(std::span(file).subspan(load->bodyOffset), load->path, load->kind,
                                      load->version, protocol_->GetOptionLevel(), load->memory, 0);
    if (rc < 0) {
        ShowMessage(10, kIconError, kButtonsOk,
                    FileMessageText(*this, 10, load->path, error ? FileErrorText(error) : kBodyProblem));
        return;
    }
    if (rc == 0) {
        ShowMessage(37, kIconWarning, kButtonsOk, FileMessageText(*this, 37, load->path));
        return;
    }
    // Has to come before the panels reload and the unit is written, since both take their values
    // from the model. The type is set again because ReadFileBody may have chosen 2.
    if (answer == kAnswerYes) {
        model_->ConvertFirSetupToIir();
        protocol_->SetFirmwareType(1);
    }
    // ReadFileBody was told not to reload, so the panels first show the setup after any
    // conversion.
    ReloadPanels();
    if (protocol_->IsConnected()) {
        const int sent = unit::SendOn(*this, unit::JobWriteSetup, load->memory);
        ReloadPanels();
        if (sent == 0)
            ShowMessage(38, kIconInformation, kButtonsOk, MessageText(38));
    }
}

// Fetches from the unit what the model does not hold yet, as told by its sent flags, so that the
// saved file has the unit's values. Kind 1 covers the inputs and the response blocks, the other
// kinds only the response blocks.
void Quenta2App::ReadBackBeforeSave(int kind, int memory) {
    if (!protocol_->IsConnected())
        return;
    int barShown = 0;
    // The bar appears with the first read that needs it and not over one already showing. barShown
    // makes sure that only a bar raised here is taken down at the end.
    const auto showBar = [&] {
        if (!barShown && !busy_) {
            SetBusy(1, 0, 0);
            barShown = 1;
        }
    };
    // A read that failed or broke off changes nothing: the model keeps its values and its
    // sent flag stays clear, so the next save asks again. A failure that cost the link ends
    // the read-back; the file then holds the model's values.
    const auto linkUp = [this] { return protocol_->IsConnected() != 0; };
    if (kind == 1) {
        InputEq& master = *model_->sources[0];
        bool centreOutput = false;
        for (const auto& output : model_->outputs)
            centreOutput = centreOutput || (output->used && output->positionIndex == 4);
        for (int i = 0; i < InputEq::kInputs && linkUp(); ++i) {
            InputRecord& input = master.inputs[i];
            // Input 4 is read even when unused if some used output has position 4.
            if (!input.firstSent && (input.used || (i == 4 && centreOutput))) {
                showBar();
                // The read goes into a copy, so one that breaks off half-way cannot leave a mixed
                // curve in the model.
                std::vector<double> curve(input.correction,
                                          input.correction + InputRecord::kCorrectionPoints);
                int status[2] = {0, 0};
                const int curveRead = unit::ReadOn(*this, unit::ReadBlock9A, i, status, 0, curve.data());
                // Status 0 brought the curve, 1 says there is none; others broke off part-way.
                if (curveRead == 0 && (status[0] == 0 || status[0] == 1)) {
                    FlattenerPoint points[4];
                    std::copy(std::begin(input.flattener1), std::end(input.flattener1), points);
                    int state = 0;
                    const int pointsRead = unit::ReadOn(*this, unit::ReadFlattener, i, &state, 0, points);
                    // Units without all-pass points answer 17 and "none" without a read.
                    if (pointsRead == 0 || pointsRead == kNothingSent) {
                        // Curve and points are taken over together, only after both reads went
                        // well, and the flag is set last. With status 1 the old curve values stay
                        // and only correctionFlat records that there is none.
                        if (status[0] == 0)
                            std::copy(curve.begin(), curve.end(), input.correction);
                        input.correctionFlat = status[0] == 1 ? 1 : 0;
                        std::copy(std::begin(points), std::end(points), input.flattener1);
                        input.flattenerOff = state == 1 ? 1 : 0;
                        input.firstSent = 1;
                    }
                }
            }
            if (linkUp() && UnitFirmwareBuild(-1) >= MinFirmwareBuild(device::feature::kLongBlock, -1) &&
                input.used && !input.secondSent) {
                // Without a long block there is nothing to fetch; setting the flag spares later
                // saves the question.
                if (!input.longBlockFlag) {
                    input.secondSent = 1;
                } else {
                    std::vector<double> block(input.longBlock, input.longBlock + InputRecord::kLongBlock);
                    if (unit::Read(*this, unit::ReadBlock9C, block.data(), i) == 0) {
                        std::copy(block.begin(), block.end(), input.longBlock);
                        input.secondSent = 1;
                    }
                }
            }
        }
    }
    MemoryBank& bank = *model_->bank;
    for (int m = 0; m < MemoryBank::kMemories && linkUp(); ++m) {
        // A memory of -1 takes them all.
        if ((memory != -1 && m != memory) || bank.memories[m]->bandCurveMode == 2)
            continue;
        MemoryPreset& preset = *bank.memories[m];
        for (int d = 0; d < 3 && linkUp(); ++d) {
            if (preset.blockSent[d])
                continue;
            showBar();
            std::vector<double> block(preset.responseBlocks[d],
                                      preset.responseBlocks[d] + MemoryPreset::kBlockLength);
            // A copy goes to the call by address, so the loop counter cannot be changed by it.
            int curve = d;
            if (unit::ReadOn(*this, unit::ReadResponse, m, &curve, 0, block.data()) == 0) {
                std::copy(block.begin(), block.end(), preset.responseBlocks[d]);
                preset.blockSent[d] = 1;
            }
        }
    }
    if (barShown)
        SetBusy(0, 0, 0);
}

// Returns 1 once the file is written and 0 on failure, after showing message 9. The read-back
// comes first because the body is written from the model.
int Quenta2App::SaveSetupFile(const std::string& path, int kind, int memory) {
    ReadBackBeforeSave(kind, memory);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(kMagic[i]));
        bytes.push_back(0);
    }
    // The fourth number lands at byte 16 + 3 * 4 = 28, where loading looks for the version.
    for (int v : programVersion_)
        PutI32(bytes, v);
    PutI32(bytes, kind);
    PutI32(bytes, model_->swMode);
    PutI32(bytes, protocol_->GetFirmwareType());
    // Loading steps over these bytes without looking at them, but counts on there being exactly
    // 16.
    for (int v : protocol_->GetVersion())
        PutI32(bytes, v);
    if (kind == 1)
        model_->WriteSetupBody(bytes);
    else
        model_->WritePresetBody(bytes, kind == 3 ? -1 : memory);
    // The bytes replace the file only once all are written; a failure keeps the old file.
    if (const int err = WriteFileAtomic(path, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(err));
        ShowMessage(9, kIconError, kButtonsOk, FileMessageText(*this, 9, path, FileErrorText(err)));
        return 0;
    }
    if (kind == 1)
        SetFileTitle(path);
    return 1;
}

// Gives the chosen path, or nothing when there is none. The extension selects the filter name:
// .vxm leads to "Setup Files (*.vxm)" when the label is blank.
std::optional<std::string> Quenta2App::RunSetupFileDialog(bool save, const std::u16string& extension) {
    plat::FileDialogRequest request;
    request.owner = GetHwnd();
    request.save = save;
    request.title = Utf16ToUtf8(LabelText(save ? 48 : 47));
    // A label of a single space counts as having no text, so an English title stands in.
    if (request.title == " ")
        request.title = save ? "Save As" : "Open";
    request.extension = Utf16ToUtf8(extension);
    // The label names setup files only; presets are named as the menu names them.
    std::string filter;
    if (extension == u".pro") {
        filter = "Preset Files";
    } else if (extension == u".prs") {
        filter = "All Presets Files";
    } else {
        filter = Utf16ToUtf8(LabelText(49));
        if (filter == " ")
            filter = "Setup Files";
    }
    request.filterName = filter + " (*" + request.extension + ")";
    request.folderKind = "Setup";
    // The load dialogs keep the status poll away while they are open.
    const int pausedHere = save ? 0 : protocol_->SetPaused(1);
    std::optional<std::string> chosen = plat::RunFileDialog(request);
    if (pausedHere)
        protocol_->SetPaused(0);
    return chosen;
}

void Quenta2App::LoadSetupDialog() {
    if (auto path = RunSetupFileDialog(false, u".vxm"))
        LoadSetupFile(*path, 1, -1);
}

void Quenta2App::LoadPresetDialog(int memory) {
    if (auto path = RunSetupFileDialog(false, memory == -1 ? u".prs" : u".pro"))
        LoadSetupFile(*path, memory == -1 ? 3 : 2, memory);
}

// A dialog left without a path gives 0, the same as a failed save.
int Quenta2App::SaveSetupDialog() {
    auto path = RunSetupFileDialog(true, u".vxm");
    return path ? SaveSetupFile(*path, 1, -1) : 0;
}

int Quenta2App::SavePresetDialog(int memory) {
    auto path = RunSetupFileDialog(true, memory == -1 ? u".prs" : u".pro");
    return path ? SaveSetupFile(*path, memory == -1 ? 3 : 2, memory) : 0;
}

} // namespace app
