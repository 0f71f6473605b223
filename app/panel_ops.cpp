// Operations panels call on the application: each setting changes the model, sends its code
// through the dispatcher and refreshes the panels that show it; the two link requests with
// their questions; messages with '$' values; the window title; the read-only queries.

#include "app/generic_child_ui.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "device/protocol/firmware_features.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>

namespace app {

namespace {

// Counts UTF-16 units of the joined text with its values, not bytes. ShowMessageWithValues cuts
// whatever lies beyond it.
constexpr size_t kMessageValueUnits = 500;

// The file name without folder and extension.
std::string BareName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last dot cuts, so "/a/my.car.xyz" gives "my.car". A dot at index 0 is kept as part
    // of the name, because cutting there would leave nothing.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The setting and link operations call this before they use a memory number as an index into
// memories, slots or blocks.
bool ValidMemory(int memory) {
    return memory >= 0 && memory < MemoryBank::kMemories;
}

// A value of -1 means toggle: a current value of 0 gives 1, and a nonzero one gives 0. Other
// values pass through unchanged and are not reduced to 0 or 1.
int ToggledOr(int value, int current) {
    return value == -1 ? (current ? 0 : 1) : value;
}

} // namespace

unsigned ParseHex(const char* text, int count) {
    if (!text || count <= 0)
        return 0;
    // strtoul knows no length limit, so the wanted characters are copied first. "1A2B" with a
    // count of 2 becomes "1A" and gives 26. Conversion also ends at the first character that is
    // not a hex digit.
    std::string copy;
    for (int i = 0; i < count && text[i]; ++i)
        copy += text[i];
    return static_cast<unsigned>(std::strtoul(copy.c_str(), nullptr, 16));
}

// ---- setting operations ----

void Quenta2App::SetOutputLevel(int channel, double levelDb, int unit, const int linkFlags[13]) {
    if (!model_ || !linkFlags)
        return;
    int changed[SetupModel::kChannels] = {};
    double value = 0.0;
    // The model goes first, because the write below passes on its return value together with
    // changed and value, which are handed over by address and start at zero.
    const int relative = model_->SetLinkedOutputLevel(channel, levelDb, unit, linkFlags, changed, &value);
    unit::WriteOnItems(*this, unit::WriteOutputGain, model_->currentMemory, changed, relative, &value);
}

void Quenta2App::AdjustOutputDistance(OutputChannel* output, int steps) {
    if (!output || !model_)
        return;
    model_->AdjustOutputDistance(output, steps);
    const int memory = model_->currentMemory;
    // Without a protocol the unit counts as type 1, and the build number then decides whether one
    // output or all are sent.
    const int type = protocol_ ? protocol_->GetFirmwareType() : 1;
    const int build = UnitFirmwareBuild(-1);
    // Older units take each output's delay on its own, so every output is sent again.
    const bool all = (type == 1 && build < MinFirmwareBuild(device::feature::kAllPass, -1)) ||
                     (type == 2 && build < MinFirmwareBuild(device::feature::kFirCrossover, -1));
    for (auto& o : model_->outputs) {
        // When all are sent, outputs that are unused or have no channel number are skipped.
        // Otherwise only the output that was passed in gets through, compared by address.
        if (all ? !(o->used && o->channelNumber >= 0) : o.get() != output)
            continue;
        int channel = o->channelNumber;
        unit::WriteOn(*this, unit::WriteOutputDelay, memory, channel, 0, o->blocks[memory].delay.get());
    }
}

void Quenta2App::AdjustOutputTrim(OutputChannel* output, int value, int absolute, int send) {
    if (!output || !model_)
        return;
    // The sign of the result tells which limit was met: negative leads to message 19, positive to
    // message 20, and 0 to no message. The model changes even when send is 0.
    const int clamped = model_->AdjustOutputTrim(output, value, absolute);
    const int memory = model_->currentMemory;
    if (send && output->used && output->channelNumber >= 0) {
        int channel = output->channelNumber;
        unit::WriteOn(*this, unit::WriteOutputDelay, memory, channel, 0, output->blocks[memory].delay.get());
    }
    // An entry of -1 in askAnswers_ means that no answer is stored, so the message appears. With a
    // stored answer the limit applies silently.
    if (clamped != 0 && askAnswers_[kAskMinFDS] == -1) {
        const int message = clamped < 0 ? 19 : 20;
        ShowMessage(message, kIconInformation, 0, MessageText(message));
    }
    RefreshDelays();
}

void Quenta2App::SetMemorySource(int memory, int source, int send) {
    if (!model_ || !ValidMemory(memory) || source < 0 || source >= SetupModel::kSources)
        return;
    model_->bank->memories[memory]->source = source;
    if (send)
        unit::Write(*this, unit::WriteMemoryTable, model_->bank.get());
    // The views show the current memory only, so a new source for another memory needs no redraw.
    // The question about distances and the modified mark follow in both cases.
    if (memory == model_->currentMemory)
        RefreshMemoryViews();
    AskResetDistances();
    MarkModified();
}

void Quenta2App::SelectMemory(int memory, int fromMenu) {
    if (!model_ || !ValidMemory(memory))
        return;
    // The model switches first, then the unit is told, and the follow-up work comes last, so that
    // it finds the new memory already current.
    SetCurrentMemory(memory);
    unit::SendOn(*this, unit::SelectMemory, memory);
    OnMemoryChanged(fromMenu);
}

int Quenta2App::SetCurrentOutput(int code, int refresh) {
    if (!model_)
        return 0;
    const int result = model_->SetCurrentOutput(code);
    if (refresh)
        RefreshSelection();
    return result;
}

int Quenta2App::SetOutputSwitchA(OutputChannel* output, int flag, int refresh) {
    if (!output || !model_)
        return 0;
    const int result = model_->SetOutputSwitchA(output->speakerCode, flag);
    // These values are read after the model call so that the message carries the new state. One
    // write holds both switches, so switchB goes along although only switchA was set.
    int channel = output->channelNumber;
    int switchB = output->switchB;
    unit::WriteOn(*this, unit::WriteChannelLink, 0, channel, output->switchA, &switchB);
    if (refresh)
        RefreshSwitchA();
    return result;
}

int Quenta2App::SetOutputSwitchB(OutputChannel* output, int flag, int refresh) {
    if (!output || !model_)
        return 0;
    // This mirrors SetOutputSwitchA and uses the same write. The model finds the output by its
    // speaker code, while the unit is addressed by channel number.
    const int result = model_->SetOutputSwitchB(output->speakerCode, flag);
    int channel = output->channelNumber;
    int switchB = output->switchB;
    unit::WriteOn(*this, unit::WriteChannelLink, 0, channel, output->switchA, &switchB);
    if (refresh)
        RefreshSwitchB();
    return result;
}

void Quenta2App::SetEqSwitch(int flag) {
    if (!model_)
        return;
    // The model change and the send are handed over as two separate steps. Both refer to the local
    // flag, so they can run only while this method is active.
    unit::Change(
        *this, [&] { model_->bank->eqSwitch = flag; },
        [&] { return unit::Send(*this, unit::WriteFlagEF, flag); });
}

void Quenta2App::SetPowerOnHiLevel(int value) {
    if (!model_)
        return;
    InputEq& master = *model_->sources[0];
    // The setting exists only for input mode 1. In other modes the call leaves both model and unit
    // alone.
    if (master.inputMode != 1)
        return;
    const int flag = ToggledOr(value, master.hiLevelPowerOn);
    if (flag == master.hiLevelPowerOn)
        return;
    unit::Change(
        *this, [&] { master.hiLevelPowerOn = flag; },
        [&] { return unit::Send(*this, unit::WritePowerOnHiLevel, flag); });
}

void Quenta2App::SetPowerPcMode(int value) {
    if (!model_)
        return;
    MemoryBank& bank = *model_->bank;
    const int flag = ToggledOr(value, bank.pcMode);
    // The comparison comes after the toggle is resolved, so a call with -1 takes this branch only
    // if the stored mode is neither 0 nor 1.
    if (flag == bank.pcMode) {
        // Nothing changes: the unit is told again all the same.
        unit::Send(*this, unit::JobWritePcMode, flag);
        TellPanel(kCarMap, &CarMapService::RefreshPowerMode);
        return;
    }
    unit::Change(
        *this,
        [&] {
            // Model and registry change in the same step, so the remembered mode cannot drift from
            // the model's. The panel refresh is a step of its own after the send.
            bank.pcMode = flag;
            SetRegistryInt(u"PowerPCMode", flag);
        },
        [&] { return unit::Send(*this, unit::JobWritePcMode, flag); },
        [&] { TellPanel(kCarMap, &CarMapService::RefreshPowerMode); });
}

void Quenta2App::SetMasterDelayCompensation(int value) {
    if (!model_)
        return;
    InputEq& master = *model_->sources[0];
    if (master.inputMode == 2)
        return;
    // The flag is set directly and the master input's record is written even when the value stays
    // the same, unlike SetPowerOnHiLevel, which returns early.
    master.delayFlagA = ToggledOr(value, master.delayFlagA);
    unit::Write(*this, unit::JobWriteDelayFlags, &master);
}

void Quenta2App::SetWaitProgress(double fraction) {
    // The caller gives a fraction and the panel takes percent: 0.25 arrives as 25.
    TellPanel(kWaitbar, &WaitbarService::SetProgress, fraction * 100.0);
}

void Quenta2App::SetMasterVolume(double db, double min, double max) {
    if (!model_)
        return;
    MemoryBank& bank = *model_->bank;
    // With automatic input switching and automatic gain the unit sets the volume itself.
    if (bank.autoAux.on && bank.autoAux.switchA && protocol_ && protocol_->StatusBlock().statusFlags[4]) {
        // The request is dropped whether or not the message appears. A stored answer only keeps
        // the message from coming back.
        if (askAnswers_[kAskSwitchOnAutoAUX] == -1)
            ShowMessage(51, kIconWarning, 0, MessageText(51));
        return;
    }
    if (db == bank.masterLevel1)
        return;
    // Rounds to the nearest half decibel, with ties going up: -12.3 gives floor(-24.1) = -25 and
    // so -12.5, while -12.25 gives -12.0. The limits apply afterwards, so a limit off the half
    // step is used as it is, and min wins if the two cross.
    double v = static_cast<int>(std::floor(2.0 * db + 0.5)) / 2.0;
    if (v > max)
        v = max;
    if (v < min)
        v = min;
    unit::Change(
        *this, [&] { bank.masterLevel1 = v; },
        [&] { return unit::Write(*this, unit::JobWriteMasterLevel, &bank.masterLevel1); },
        [&] { ShowMasterVolume(v); });
}

void Quenta2App::SetSecondLevel(double db, double min, double max) {
    if (!model_)
        return;
    MemoryBank& bank = *model_->bank;
    if (db == bank.masterLevel2)
        return;
    // The same half-step rounding as for the master volume: 3.8 gives floor(8.1) = 8 and so 4.0.
    // Automatic gain is not checked for this level.
    double v = static_cast<int>(std::floor(2.0 * db + 0.5)) / 2.0;
    if (v > max)
        v = max;
    if (v < min)
        v = min;
    unit::Change(
        *this, [&] { bank.masterLevel2 = v; },
        [&] { return unit::Write(*this, unit::JobWriteSecondLevel, &bank.masterLevel2); },
        [&] { ShowSecondLevel(v); });
}

void Quenta2App::SetExpertMode(int expert) {
    if (!model_)
        return;
    MemoryBank& bank = *model_->bank;
    // Reduced to 0 or 1 so that the comparison with the stored flag holds for any nonzero
    // argument.
    expert = expert ? 1 : 0;
    if (expert == bank.firstE8Flag)
        return;
    // Only the change to expert mode is completed here. On the way back firstE8Flag stays as it is
    // until the answer operation runs, so the old mode remains in force while the question is
    // open.
    if (expert) {
        bank.firstE8Flag = 1;
        unit::Send(*this, unit::JobWriteFlagE8, 1);
        return;
    }
    // Standard mode may change settings: the answer operation does the change.
    if (askAnswers_[kAskStdSwtLink] == -1)
        ShowMessage(24, kIconWarning, 3, MessageText(24));
    else
        OnAnswerStandardMode(askAnswers_[kAskStdSwtLink], 0);
}

// ---- link requests ----

int Quenta2App::RequestEqLink(InputChannelEq* position, int memory, int state, int ask) {
    if (!position || !model_ || !ValidMemory(memory))
        return 0;
    int& flag = position->slots[memory].linkFlag;
    // The centre has no mirror position.
    if (position->group == 128) {
        flag = 0;
        return 0;
    }
    const int newState = ToggledOr(state, flag);
    InputChannelEq* partner = model_->FindPairedInputChannelEq(position);
    // Stored before any question, because OnAnswerEqLink gets only the answer and must find the
    // rest here. Both link requests share this one member, so a new request replaces an open one.
    pending_ = {memory, newState, position, ask};
    // Unlinking loses no settings, so it asks nothing: both flags are cleared at once and the
    // request is completed as if confirmed.
    if (newState == 0) {
        flag = 0;
        if (partner)
            partner->slots[memory].linkFlag = 0;
        OnAnswerEqLink(kAnswerOk, 0);
        return 1;
    }
    if (ask) {
        // With nobody to link to, a request that may ask ends here. The flag stays unchanged, yet
        // the caller gets 1, because 0 stands for a refused request.
        if (!partner)
            return 1;
        if (askAnswers_[kAskEqLink] == -1) {
            ShowMessageWithValues(25, kIconWarning, 3, MessageText(25), {std::u16string(partner->name)});
            return 1;
        }
    }
    OnAnswerEqLink(kAnswerOk, 0);
    return 1;
}

void Quenta2App::CompleteEqLink(const PendingRequest& request, bool ok) {
    auto* position = static_cast<InputChannelEq*>(request.object);
    // In a link request value holds the memory and control the wanted state; object is the
    // position or output.
    const int memory = request.value;
    if (!position || !model_ || !ValidMemory(memory))
        return;
    if (ok) {
        int state = request.control;
        position->slots[memory].linkFlag = state;
        int index = position->positionIndex;
        // In a FIR memory the whole equaliser of the position is sent. Otherwise a short message
        // with the link state is enough.
        if (model_->bank->memories[memory]->firMode) {
            SendPositionEq(position, memory);
        } else {
            unit::WriteOn(*this, unit::JobWriteBandLink, memory, index, 0, &state);
        }
        if (InputChannelEq* partner = model_->FindPairedInputChannelEq(position)) {
            // Linking overwrites the partner's equaliser in this memory with that of the requested
            // position. Unlinking leaves the partner's values alone. The send comes last so that
            // the unit receives the copied values.
            partner->slots[memory].linkFlag = state;
            if (state)
                partner->CopyMemoryFrom(*position, memory);
            SendPositionEq(partner, memory);
        }
    }
    // This also runs after a declined question, so that the link button shows the stored state
    // again. The main panel is told even when hidden, the editor only when visible.
    if (position == GetCurrentInputChannelEq()) {
        TellPanel(kEqMain, &EqPanelService::RefreshEqLink);
        if (Panel(kEqEditor) && Panel(kEqEditor)->IsVisible())
            TellPanel(kEqEditor, &EqPanelService::RefreshEqLink);
    }
}

int Quenta2App::RequestOutputLink(OutputChannel* output, int memory, int state, int ask) {
    if (!output || !model_ || !ValidMemory(memory))
        return 0;
    // The link state of a crossover travels as its EQ link flag.
    int& flag = output->blocks[memory].eqLink;
    // These outputs cannot be linked. The flag is cleared as well, so a leftover link does not
    // survive, and 0 tells the caller of the refusal.
    if (output->role == 24 || output->group == 128) {
        flag = 0;
        return 0;
    }
    const int newState = ToggledOr(state, flag);
    OutputChannel* partner = model_->FindStereoPartner(output);
    pending_ = {memory, newState, output, ask};
    if (newState == 0) {
        flag = 0;
        if (partner)
            partner->blocks[memory].eqLink = 0;
        // Cancel is used on purpose for unlinking. The flag is already 0 and equals the wanted
        // state, so the not-ok branch of CompleteOutputLink sends the unlink without copying a
        // crossover.
        OnAnswerOutputLink(kAnswerCancel, 0);
        return 1;
    }
    if (ask) {
        if (!partner)
            return 1;
        if (askAnswers_[kAskXoLink] == -1) {
            ShowMessageWithValues(16, kIconWarning, 3, MessageText(16), {std::u16string(partner->name)});
            return 1;
        }
    }
    OnAnswerOutputLink(kAnswerOk, 0);
    return 1;
}

void Quenta2App::CompleteOutputLink(const PendingRequest& request, bool ok) {
    auto* output = static_cast<OutputChannel*>(request.object);
    // Memory, state and output are taken out as copies, because the requests at the end of this
    // method assign pending_ again. Those requests pass 0 for ask, which arrives as request.flag,
    // so the linking does not spread further from them.
    const int memory = request.value;
    const int state = request.control;
    if (!output || !model_ || !ValidMemory(memory))
        return;
    if (ok) {
        LinkOutputCrossover(output, memory, state);
    } else {
        // A link the user declined leaves everything as it was.
        if (state != output->blocks[memory].eqLink)
            return;
        // Reached when the wanted state is already in the model, as after an unlink. A declined
        // link wants 1 while the flag is still 0, and has returned above.
        SendOutputLink(output, memory, state);
    }
    if (output == GetCurrentOutput(1)) {
        for (PanelSlot slot : {kFilterEditor, kFilterMain}) {
            toolkit::InterfaceCtrl* panel = Panel(slot);
            if (!panel || (slot == kFilterEditor && !panel->IsVisible()))
                continue;
            // The lock holds back drawing while the channel's controls are refreshed one by one.
            // After the release a single redraw shows the result.
            panel->SetRedrawLock(1);
            TellPanel(slot, &FilterPanelService::RefreshChannel);
            panel->SetRedrawLock(0);
            TellPanel(slot, &FilterPanelService::Redraw);
        }
    }
    // In the standard working mode the ways of a speaker position link together, in every memory.
    if (request.flag && model_->bank->firstE8Flag == 0)
        for (auto& other : model_->outputs)
            if (other.get() != output && other->used && other->group == output->group &&
                other->speakerCode != output->speakerCode)
                for (int m = 0; m < MemoryBank::kMemories; ++m)
                    RequestOutputLink(other.get(), m, state, 0);
}

void Quenta2App::SendOutputLink(OutputChannel* output, int memory, int state) {
    // The dispatcher finds the output by its channel number and sends its partner with it.
    int channel = output->channelNumber;
    // Passed as exactly 0 or 1, whatever nonzero value the memory stores.
    int fir = model_->bank->memories[memory]->firMode != 0 ? 1 : 0;
    unit::WriteOn(*this, unit::JobWriteCrossoverPair, memory, channel, state, &fir);
}

void Quenta2App::LinkOutputCrossover(OutputChannel* output, int memory, int state) {
    output->blocks[memory].eqLink = state;
    OutputChannel* partner = model_->FindStereoPartner(output);
    if (partner) {
        partner->blocks[memory].eqLink = state;
        // The partner's own crossover in this memory is overwritten. This must come before the
        // send, which covers both outputs, and before the neighbours below are matched to the
        // partner's new points.
        partner->CopyCrossoverFrom(*output, memory, 10);
    }
    SendOutputLink(output, memory, state);
    if (!partner || !model_->bank->memories[memory]->firMode || partner->positionIndex < 0 ||
        partner->positionIndex >= SetupModel::kPositions)
        return;
    // In a FIR memory the partner's neighbouring ways meet it at its new crossover points.
    const InputChannelEq& position = *model_->positions[partner->positionIndex];
    // The clamp bounds both the search loop and way(), so a wrong count cannot lead past four
    // roles.
    const int count = std::clamp(position.roleCount, 0, 4);
    const FirCrossover& own = *partner->blocks[memory].fir;
    // Subtracting the partner's role leaves the base code of its position, and adding another role
    // gives that way's code. With code 130 and role 2 the base is 128, so role 1 is looked up as
    // 129. An index outside the list gives null, which meet() ignores.
    auto way = [&](int i) {
        return i >= 0 && i < count
                   ? model_->FindOutputByCode(partner->speakerCode - partner->role + position.roles[i])
                   : nullptr;
    };
    // The lower way's low-pass side and the higher way's high-pass side.
    auto meet = [&](OutputChannel* neighbour, bool lowSide) {
        if (!neighbour)
            return;
        FirCrossover& x = *neighbour->blocks[memory].fir;
        const auto sides = [](const FirCrossover& c) {
            return std::make_tuple(c.lowPassFrequency, c.highPassFrequency, c.lowPassSlope, c.highPassSlope);
        };
        // A snapshot of the four values that can change, so that a neighbour already in agreement
        // is not applied and sent again.
        const auto before = sides(x);
        if (lowSide) {
            // If the partner's high-pass is now at 400, the lower way's low-pass becomes 400.
            // Should that way's high-pass stand at 500, it moves to 399, so that the band does not
            // turn inside out.
            x.lowPassFrequency = own.highPassFrequency;
            if (x.highPassFrequency > x.lowPassFrequency)
                x.highPassFrequency = x.lowPassFrequency - 1;
            x.lowPassSlope = own.highPassSlope;
        } else {
            // The mirror case: a partner low-pass of 3000 becomes the higher way's high-pass, and
            // a low-pass of 2500 there moves up to 3001.
            x.highPassFrequency = own.lowPassFrequency;
            if (x.lowPassFrequency < x.highPassFrequency)
                x.lowPassFrequency = x.highPassFrequency + 1;
            x.highPassSlope = own.lowPassSlope;
        }
        if (sides(x) != before)
            TellPanel(kFilterMain, &FilterPanelService::ApplyFilter, neighbour, memory, 1, 0);
    };
    for (int i = 0; i < count; ++i) {
        if (position.roles[i] != partner->role)
            continue;
        // The roles are listed from the highest way to the lowest, so the next entry is the lower
        // way and the previous one the higher. At either end of the list one neighbour is missing.
        meet(way(i + 1), true);
        meet(way(i - 1), false);
        break;
    }
}

// ---- messages, title ----

int Quenta2App::ShowMessageWithValues(int message, int icon, int buttons, const std::u16string& text,
                                      const std::vector<std::u16string>& values,
                                      const std::u16string& caption) {
    // The pieces between runs of '$'; a text that starts with '$' starts with an empty piece.
    std::vector<std::u16string> pieces;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t cut = text.find(u'$', at);
        if (cut == std::u16string::npos) {
            // Takes the text after the last '$'. An empty text still gives one empty piece, and a
            // text that ends with '$' gets no piece after it.
            if (at < text.size() || pieces.empty())
                pieces.push_back(text.substr(at));
            break;
        }
        pieces.push_back(text.substr(at, cut - at));
        // A whole run of '$' marks one place, so "A$$$B" gives the pieces "A" and "B" and takes
        // one value.
        at = text.find_first_not_of(u'$', cut);
        if (at == std::u16string::npos)
            break;
    }
    std::u16string out;
    size_t next = 0;
    for (const std::u16string& value : values) {
        // "Link $ now?" with "FR" gives "Link FR now?". Surplus values are appended one after
        // another once the pieces run out. With too few values only one more piece follows:
        // "a$b$c" with "X" gives "aXb".
        if (next < pieces.size())
            out += pieces[next++];
        out += value;
    }
    if (next < pieces.size())
        out += pieces[next];
    if (out.size() > kMessageValueUnits)
        out.resize(kMessageValueUnits);
    return ShowMessage(message, icon, buttons, out, caption);
}

void Quenta2App::AskOutputWizard() {
    ShowMessage(106, kIconWarning, 2, MessageText(106));
}

int Quenta2App::RestoreAllPassFilters() {
    if (!model_ || !protocol_)
        return 0;
    // The firmware must be new enough for long blocks. An older unit is not read at all, and the
    // caller gets kUnknownCode, not 0.
    if (UnitFirmwareBuild(-1) < MinFirmwareBuild(device::feature::kLongBlock, -1))
        return kUnknownCode;
    InputEq& master = *model_->sources[0];
    // The unit takes no flattener for the sixth input.
    for (int i = 0; i < 5; ++i) {
        InputRecord& input = master.inputs[i];
        int state = 0;
        int rc = protocol_->ReadFlattener(0, 1, i, input.flattener2, &state, &master.flattenerBypass);
        // The first error ends the run and is returned. Inputs handled before it stay restored,
        // and the panel is not refreshed.
        if (rc != 0)
            return rc;
        // The read fills the flag anew for each input. Where it is 0, the input keeps its present
        // points and nothing is written.
        if (!master.flattenerBypass)
            continue;
        std::copy(std::begin(input.flattener2), std::end(input.flattener2), std::begin(input.flattener1));
        rc = protocol_->WriteFlattener(i, input.flattener1, 1, 0, 0);
        if (rc != 0)
            return rc;
    }
    // The shown panel takes the restored points where it stands, in the view it shows.
    if (auto* flattener = dynamic_cast<GenericChildUI*>(Panel(kFlattener));
        flattener && flattener->IsVisible())
        flattener->OnShow();
    return 0;
}

void Quenta2App::MarkModified() {
    // The star is added once per unsaved state. Without this test each further change would append
    // another one.
    if (modified_)
        return;
    modified_ = 1;
    if (GetHwnd())
        plat::SetWindowText(GetHwnd(), plat::GetWindowText(GetHwnd()) + "*");
}

void Quenta2App::SetFileTitle(const std::string& path) {
    std::string title = Utf16ToUtf8(LabelText(0));
    // An empty path leaves currentFile_ as it was and shows the plain label. The title is built
    // anew here, which also removes the star that MarkModified added.
    if (!path.empty()) {
        currentFile_ = Utf8ToUtf16(path);
        title += " - " + BareName(path);
    }
    modified_ = 0;
    if (GetHwnd())
        plat::SetWindowText(GetHwnd(), title);
}

void Quenta2App::TitleFloatingWindow(plat::Hwnd window, const std::u16string& title) {
    if (!window || plat::GetParent(window) != 0)
        return; // a docked panel's window lies inside the main window
    const std::string now = plat::GetWindowText(window);
    // An empty title means that the caller has none to give: a window that already has a text
    // keeps it, and one without gets the label below.
    if (title.empty() && !now.empty())
        return; // the frame's title line
    const std::string name = Utf16ToUtf8(title.empty() ? LabelText(0) : title);
    if (name != now)
        plat::SetWindowText(window, name);
}

// ---- queries ----

device::DeviceProtocol* Quenta2App::GetProtocol(int unit) const {
    // Both -1 and -2 stand for the first unit and -3 for the second. Other numbers give null, as
    // does a unit without a protocol, so callers must test the result.
    if (unit == -1 || unit == -2)
        return protocol_.get();
    return unit == -3 ? secondProtocol_.get() : nullptr;
}

int Quenta2App::GetOptionLevel(int unit) const {
    const device::DeviceProtocol* p = GetProtocol(unit);
    // -1 says that there is no such unit.
    return p ? p->GetOptionLevel() : -1;
}

OutputChannel* Quenta2App::FindOutputChannel(int row) const {
    if (!model_ || row < 0 || row > 25)
        return nullptr;
    // Rows 0 to 12 belong to the first unit and 13 to 25 to the second, so row 15 means channel 2
    // of the second unit.
    const bool second = row > 12;
    const int channel = second ? row - 13 : row;
    for (const auto& o : model_->outputs) {
        if (!o->used || o->channelNumber != channel)
            continue;
        // The first unit's rows never show the second unit's output of the same channel.
        if (second ? o->unitIndex == 1 : o->unitIndex != 1)
            return o.get();
    }
    return nullptr;
}

int Quenta2App::GetInputChannels(int** out) const {
    InputEq* master = model_ ? model_->configSources[0].get() : nullptr;
    if (!master) {
        if (out)
            *out = nullptr;
        return 0;
    }
    // Six inputs are the default for modes other than 1 and 2. Count and table must change
    // together, since the caller walks the table by this count.
    int count = 6;
    int* table = master->table6;
    if (master->inputMode == 1) {
        count = 12;
        table = master->table12;
    } else if (master->inputMode == 2) {
        count = 2;
        table = master->table2;
    }
    // The table belongs to the model, so the pointer is good only as long as that model lives. A
    // caller that needs just the count may pass null.
    if (out)
        *out = table;
    return count;
}

int Quenta2App::IsWifiModuleEnabled() const {
    // Both 0 and -1 count as no socket.
    return model_ && model_->wifi.socket != 0 && model_->wifi.socket != -1 ? 1 : 0;
}

} // namespace app
