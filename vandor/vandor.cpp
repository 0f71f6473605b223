/*
 * Runs one ASIO driver as a streamer. Open closes the current driver, loads the named one and lets
 * Setup read its sizes, rate and channels into members; Start creates the driver's buffers from
 * those tables, and BufferSwitch then passes each period to the bound graphs until Stop.
 * SetSampleRate and OpenControlPanel reopen the driver and report what differs from before. The
 * driver's callbacks find the object through one global pointer. Where both locks are held, the
 * module's is taken before the streamer's.
 */
#include "vandor/vandor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/ascii_case.h"
#include "streamer/streamermodule.h"

using namespace plat::asio;

namespace {

// Driver callbacks carry no user pointer.
std::atomic<Vandor*> g_vandor{nullptr};

Time* OnBufferSwitchTimeInfo(Time*, long index, int32_t) {
    if (Vandor* v = g_vandor.load())
        v->BufferSwitch(index);
    return nullptr;
}

// For drivers that call the plain switch: it ends in the same path as the time-info callback, with
// the flags set only when the driver could give a position.
void OnBufferSwitch(long index, int32_t direct) {
    Time time{};
    if (ASIOGetSamplePosition(&time.samplePosition, &time.systemTime) == ASE_OK)
        time.flags = kSystemTimeValid | kSamplePositionValid;
    OnBufferSwitchTimeInfo(&time, index, direct);
}

void OnSampleRateDidChange(double) {}

} // namespace

long Vandor::AsioMessage(long selector, long value, void*, double*) {
    switch (selector) {
    case kAsioSelectorSupported:
        // Says which selectors are recognised, not what they answer: kAsioSupportsTimeCode gets 1
        // here but 0 when asked directly.
        switch (value) {
        case kAsioEngineVersion:
        case kAsioResetRequest:
        case kAsioResyncRequest:
        case kAsioLatenciesChanged:
        case kAsioSupportsTimeInfo:
        case kAsioSupportsTimeCode:
        case kAsioSupportsInputMonitor:
            return 1;
        default:
            return 0;
        }
    case kAsioEngineVersion:
        return 2;
    case kAsioResetRequest:
    case kAsioResyncRequest:
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo:
        return 1;
    default:
        return 0;
    }
}

// The global is set before Open, so it is in place before Start can register callbacks that depend
// on it.
Vandor::Vandor(StreamerModule* owner) : GenericStreamer(owner) {
    g_vandor.store(this);
    Open(deviceName);
}

// Close comes first, so streaming ends while the callbacks can still find the object. The exchange
// clears the global only if it still names this object; a Vandor created later keeps its own
// entry.
Vandor::~Vandor() {
    Close();
    Vandor* self = this;
    g_vandor.compare_exchange_strong(self, nullptr);
}

void Vandor::GetDeviceInfo(const uint8_t* r, uint8_t* a) {
    std::memcpy(a + 56, r + 56, 16);
    AsioDriverList list;
    struct Kept {
        uint32_t index;
        std::string name;
    };
    std::vector<Kept> kept;
    for (int32_t i = 0; i < list.asioGetNumDev(); ++i) {
        // One byte more than the 128 passed on, so a name that fills them all still ends in zero.
        char name[129] = {};
        if (list.asioGetDriverName(i, name, 128) == 0 && name[0])
            kept.push_back({static_cast<uint32_t>(i), name});
    }
    if (kept.empty())
        return;
    // Positions inside the block count from its start, so that every copy of it reads alike.
    size_t size = 8;
    // Header of 8 bytes, 12 per entry, then the names with their zeros. Drivers "A" and "Bc" give
    // 8 + 14 + 15 = 37 bytes, with the names at 32 and 34.
    for (const Kept& k : kept)
        size += 12 + k.name.size() + 1;
    auto* block = new uint8_t[size]();
    SetU32(block, 0, static_cast<uint32_t>(kept.size()));
    SetU32(block, 4, 8);
    size_t nameAt = 8 + 12 * kept.size();
    for (size_t i = 0; i < kept.size(); ++i) {
        uint8_t* e = block + 8 + 12 * i;
        // The driver's place in the full list, not in kept, because SetDeviceInfo passes it back
        // to asioGetDriverName.
        SetU32(e, 0, kept[i].index);
        SetU32(e, 4, static_cast<uint32_t>(kept[i].name.size() + 1));
        SetU32(e, 8, static_cast<uint32_t>(nameAt));
        std::memcpy(block + nameAt, kept[i].name.data(), kept[i].name.size());
        nameAt += kept[i].name.size() + 1;
    }
    SetU64(a, 72, streamerId);
    SetU32(a, 80, 1);
    SetU32(a, 84, static_cast<uint32_t>(size));
    *AnswerBlockSlot(a, ACT_GET_STREAMER_INFO, 0) = block;
}

void Vandor::SetDeviceInfo(const uint8_t* r, uint8_t* a) {
    uint32_t dataSize = GetU32(r, 84);
    const uint8_t* data = SlotData(r, 88);
    if (!data || dataSize < 12 || GetU32(r, 72) != 1 || GetU32(r, 76) != 0 || GetU32(r, 80) != 1)
        return;
    uint32_t index = GetU32(data, 0);
    uint32_t length = GetU32(data, 4);
    const char* name = reinterpret_cast<const char*>(SlotData(r, GetU32(r, 88) + 8));
    // The name follows the entry; a length that claims more than a driver name can hold is
    // not followed past the name's own end.
    if (name)
        length = std::min<uint32_t>(length, static_cast<uint32_t>(strnlen(name, 128) + 1));
    AsioDriverList list;
    std::string found;
    bool have = false;
    if (length > 0 && name) {
        for (int32_t i = 0; i < list.asioGetNumDev() && !have; ++i) {
            char candidate[129] = {};
            if (list.asioGetDriverName(i, candidate, 128) == 0 &&
                AsciiEqualNoCase(candidate, std::string_view(name, length - 1))) {
                found = candidate;
                have = true;
            }
        }
    }
    // The name is tried first, since an index can shift when drivers are added or removed; the
    // index serves only when no name matches.
    if (!have) {
        char candidate[129] = {};
        if (list.asioGetDriverName(static_cast<int32_t>(index), candidate, 128) == 0) {
            found = candidate;
            have = true;
        }
    }
    if (!have)
        return;
    SetU32(a, 72, static_cast<uint32_t>(Open(found.c_str())));
    std::memset(deviceName, 0, sizeof deviceName);
    std::memcpy(deviceName, found.data(), std::min<size_t>(found.size(), 128));
}

void Vandor::ForgetDevice() {
    driverInfo_ = DriverInfo{};
    pathInputs_ = pathOutputs_ = 0;
    minSize_ = maxSize_ = preferredSize_ = granularity_ = 0;
    postOutput_ = 0;
    inputLatency_ = outputLatency_ = 0;
    delete[] bufferInfos_;
    delete[] channelInfos_;
    bufferInfos_ = nullptr;
    channelInfos_ = nullptr;
    // The pins stay (a graph may still name them); the channel counts go.
    numInputs = numOutputs = 0;
    frameSize = 0;
    sampleFormat = SAMPLE_FORMAT_NONE;
    packed24 = 0;
    sampleRate = 0.0;
}

// Returns 1 once ASIOInit succeeds, even if Setup then fails; ready holds Setup's result, so a
// caller that needs a usable device has to test both.
int32_t Vandor::Open(const char* name) {
    Close();
    // Close leaves these flags as they are when there is no driver loader; a second driver is not
    // loaded over the first.
    if (initialised_ || loaded_)
        return 0;
    if (!loadAsioDriver(name))
        return 0;
    loaded_ = 1;
    if (ASIOInit(&driverInfo_) == ASE_OK) {
        initialised_ = 1;
        ready = static_cast<uint32_t>(Setup());
        return 1;
    }
    // The driver was loaded but never initialised, so it is removed without ASIOExit.
    ForgetDevice();
    removeCurrentDriver();
    loaded_ = 0;
    return 0;
}

// The order matters: stop the stream, exit the driver, unload it, then free the tables that
// BufferSwitch reads. The channel counts survive, which lets Setup compare them with the next
// driver's. Calling it again is harmless, as the flags are 0 and the arrays null.
void Vandor::Close() {
    if (HasDriverLoader()) {
        if (streaming)
            Stop(0);
        if (initialised_) {
            ASIOExit();
            initialised_ = 0;
        }
        if (loaded_) {
            removeCurrentDriver();
            loaded_ = 0;
        }
        delete[] bufferInfos_;
        delete[] channelInfos_;
        bufferInfos_ = nullptr;
        channelInfos_ = nullptr;
    }
    ready = 0;
}

int32_t Vandor::Setup() {
    double rate = 0.0;
    if (ASIOGetBufferSize(&minSize_, &maxSize_, &preferredSize_, &granularity_) != ASE_OK)
        return 0;
    if (ASIOGetSampleRate(&rate) != ASE_OK)
        return 0;
    sampleRate = rate;
    delete[] bufferInfos_;
    delete[] channelInfos_;
    bufferInfos_ = nullptr;
    channelInfos_ = nullptr;
    uint32_t oldInputs = numInputs, oldOutputs = numOutputs;
    int32_t inputs = 0, outputs = 0;
    if (ASIOGetChannels(&inputs, &outputs) != ASE_OK)
        return 0;
    if (inputs <= 0 && outputs <= 0)
        return 0;
    inputs = std::max(inputs, 0);
    outputs = std::max(outputs, 0);
    int32_t n = inputs + outputs;
    bufferInfos_ = new BufferInfo[static_cast<size_t>(n)]();
    channelInfos_ = new ChannelInfo[static_cast<size_t>(n)]();
    // Inputs come first, then outputs with their numbers starting again at 0: with 2 inputs and 2
    // outputs, entry 3 is output 1. BufferSwitch relies on this when it looks for outputs from
    // pathInputs_ on.
    for (int32_t k = 0; k < n; ++k) {
        bufferInfos_[k].isInput = k < inputs ? 1 : 0;
        bufferInfos_[k].channelNum = k < inputs ? k : k - inputs;
    }
    numInputs = pathInputs_ = static_cast<uint32_t>(inputs);
    numOutputs = pathOutputs_ = static_cast<uint32_t>(outputs);
    for (int32_t k = 0; k < n; ++k) {
        channelInfos_[k].channel = bufferInfos_[k].channelNum;
        channelInfos_[k].isInput = bufferInfos_[k].isInput;
        if (ASIOGetChannelInfo(&channelInfos_[k]) != ASE_OK)
            break;
    }
    int32_t inLat = 0, outLat = 0;
    ASIOGetLatencies(&inLat, &outLat);
    inputLatency_ = static_cast<uint32_t>(inLat);
    outputLatency_ = static_cast<uint32_t>(outLat);
    // A trial call: only a driver that accepts it here is told later that its outputs are ready.
    postOutput_ = ASIOOutputReady() == ASE_OK ? 1 : 0;
    frameSize = static_cast<uint32_t>(preferredSize_);
    sampleFormat = SAMPLE_FORMAT_NONE;
    packed24 = 0;
    // The first channel's type stands for all: the first input, or the first output if there are
    // no inputs. Packed 24-bit samples are reported as INT32 with packed24 set, and any other type
    // leaves the format at NONE.
    switch (channelInfos_[0].type) {
    case ASIOSTInt16LSB:
        sampleFormat = SAMPLE_FORMAT_INT16;
        break;
    case ASIOSTInt32LSB:
        sampleFormat = SAMPLE_FORMAT_INT32;
        break;
    case ASIOSTInt24LSB:
        sampleFormat = SAMPLE_FORMAT_INT32;
        packed24 = 1;
        break;
    default:
        break;
    }
    RebuildPins(oldInputs, oldOutputs);
    return 1;
}

int32_t Vandor::Start(uint32_t) {
    if (streaming)
        return 0;
    streaming = 1;
    // Kept in a member because the driver may go on using the structure after ASIOCreateBuffers
    // returns.
    callbacks_ =
        Callbacks{OnBufferSwitch, OnSampleRateDidChange, &Vandor::AsioMessage, OnBufferSwitchTimeInfo};
    int32_t n = static_cast<int32_t>(pathInputs_ + pathOutputs_);
    if (bufferInfos_ && ASIOCreateBuffers(bufferInfos_, n, preferredSize_, &callbacks_) == ASE_OK) {
        for (int32_t k = 0; k < n; ++k) {
            channelInfos_[k].channel = bufferInfos_[k].channelNum;
            channelInfos_[k].isInput = bufferInfos_[k].isInput;
            if (ASIOGetChannelInfo(&channelInfos_[k]) != ASE_OK)
                break;
        }
    }
    // The pointer arrays and the graphs' start call must come before ASIOStart, because the first
    // period can arrive as soon as the driver runs.
    AllocateCurrentBuffers();
    if (module) {
        module->Lock();
        module->CallOnStart(sampleRate, frameSize);
        module->Unlock();
    }
    ASIOStart();
    if (module)
        module->RestartWatchdog(1);
    return 1;
}

int32_t Vandor::Stop(uint32_t) {
    if (!streaming)
        return 0;
    // The driver is halted before the graphs are told and before its buffers are disposed of,
    // since a running period uses both.
    ASIOStop();
    streaming = 0;
    if (module) {
        module->Lock();
        module->CallOnStop();
        module->Unlock();
    }
    ASIODisposeBuffers();
    {
        // The graph's thread reads the current buffers under the streamer lock.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        FreeCurrentBuffers();
    }
    if (module)
        module->StopWatchdog();
    return 1;
}

// half picks which of each channel's two driver buffers this period uses; other values are
// ignored, as is a call without channel tables.
void Vandor::BufferSwitch(long half) {
    if (!channelInfos_ || !bufferInfos_ || half < 0 || half > 1)
        return;
    for (uint32_t i = 0; i < pathInputs_ && currentInputs; ++i)
        currentInputs[i] = bufferInfos_[i].buffers[half];
    for (uint32_t j = 0; j < pathOutputs_ && currentOutputs; ++j)
        currentOutputs[j] = bufferInfos_[pathInputs_ + j].buffers[half];
    if (!module)
        return;
    module->RestartWatchdog(0);
    module->Lock();
    lock_.lock();
    for (auto* n = outputPins.GetHead(); n; n = n->next) {
        PinObject* pin = n->item;
        pin->readyMask = 0;
        // Linked pins are cleared so that the last period's samples do not remain; direct links
        // are left to CopyDirectLinks. A capacity of 512 clears 4096 bytes.
        if (pin->peer && !IsDirectLink(pin) && pin->record.buffer)
            std::memset(pin->record.buffer, 0, static_cast<size_t>(pin->record.capacity) * 8);
    }
    CopyDirectLinks();
    lock_.unlock();
    // The driver plays this half once every bound graph closed its output (OutputsComplete); with
    // none bound the direct links have completed it already.
    auto graphs = static_cast<uint32_t>(module->BindingCount());
    // Opened before CallOnProcess, because a graph may close its output while that call is still
    // running.
    OpenPeriod(graphs);
    if (graphs == 0 && postOutput_)
        ASIOOutputReady();
    module->CallOnProcess(currentInputs, pathInputs_, currentOutputs, pathOutputs_);
    module->Unlock();
}

int32_t Vandor::OutputsComplete() {
    if (ClosePeriodOutput() && postOutput_)
        ASIOOutputReady();
    return 0;
}

// The size is the driver's preferred one, read in Setup, so this only confirms it: at 256 frames,
// 256 gives 1 and 512 gives 0.
int32_t Vandor::SetFrameSize(double frames) {
    return frames == static_cast<double>(frameSize) ? 1 : 0;
}

// A nonzero query asks the driver and falls back to the stored rate on failure; the answer is not
// stored.
double Vandor::GetSampleRate(uint32_t query) {
    if (query == 0)
        return sampleRate;
    double rate = sampleRate;
    if (ASIOGetSampleRate(&rate) != ASE_OK)
        return sampleRate;
    return rate;
}

double Vandor::GetLatency(uint32_t direction) {
    return direction == 0 ? inputLatency_ : direction == 1 ? outputLatency_ : 0.0;
}

// Needs a module, which the callers check. Going from 2 inputs and 2 outputs to 8 and 2 sends one
// channel notice, with 8 and direction 0.
void Vandor::ReportChanges(uint32_t oldInputs, uint32_t oldOutputs, uint32_t oldFrames, double oldRate,
                           bool rateFirst, bool forceRate) {
    auto rate = [&] {
        if (sampleRate != oldRate || forceRate)
            module->ReportSampleRateChange(sampleRate, oldRate);
    };
    auto frames = [&] {
        if (frameSize != oldFrames) {
            // The pins under the streamer lock; the report takes the module lock, which comes
            // first (plexor/plexor.h). Nothing streams here, so no frame runs in between.
            UpdatePinFrameSize(frameSize);
            module->ReportFrameSizeChange(frameSize, oldFrames);
        }
    };
    if (rateFirst) {
        rate();
        frames();
    } else {
        frames();
        rate();
    }
    if (numInputs != oldInputs)
        module->Notify(NTF_STREAMER_CHANNELS_CHANGED, numInputs, 0, nullptr, 1);
    if (numOutputs != oldOutputs)
        module->Notify(NTF_STREAMER_CHANNELS_CHANGED, numOutputs, 1, nullptr, 1);
}

int32_t Vandor::SetSampleRate(double rate, uint32_t force) {
    if (rate == sampleRate && !force)
        return 1;
    uint32_t oldInputs = numInputs, oldOutputs = numOutputs, oldFrames = frameSize;
    double oldRate = sampleRate;
    // Reopening would end the stream, so a running one keeps its rate and the call succeeds only
    // if that is the rate asked for.
    if (streaming)
        return rate == sampleRate ? 1 : 0;
    // Whether the driver took the rate shows after the reopen: Setup reads it back, and the last
    // line compares it with the request.
    ASIOSetSampleRate(rate);
    std::string name = deviceName;
    if (!Open(name.c_str()) || !ready)
        return 0;
    if (module)
        ReportChanges(oldInputs, oldOutputs, oldFrames, oldRate, true, force != 0);
    return rate == sampleRate ? 1 : 0;
}

int32_t Vandor::OpenControlPanel() {
    if (streaming)
        return 0;
    uint32_t oldInputs = numInputs, oldOutputs = numOutputs, oldFrames = frameSize;
    double oldRate = sampleRate;
    AsioError result = ASIOControlPanel();
    std::string name = deviceName;
    // The panel may have changed size, rate or channels, so the driver is reopened whatever the
    // panel returned. If ASIOInit fails, ForgetDevice has zeroed these values and the reports
    // carry zeros.
    Open(name.c_str());
    if (module)
        ReportChanges(oldInputs, oldOutputs, oldFrames, oldRate, false, false);
    return result == ASE_OK ? 1 : 0;
}
