/*
 * Loads the audio engine library at run time, chooses the capture device and runs the analyzer
 * whose band levels the application shows. StartNext has to come first: it starts the engine,
 * lists the ASIO drivers and opens the stored device. Each device choice stops a running stream,
 * loads a fresh streamer and graph manager, and ends in FinishDeviceChange, which sets
 * sampleRate_. A zero there means that no device is usable, and the analyzer methods then return
 * early. running_ tells ReadBandLevels whether there are levels to fetch. Several steps serve
 * window messages while they wait, so state must be consistent before each wait.
 */
#include "measure/audio_engine_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/settings.h"
#include "base/utf16.h"
#include "measure/gui_wait.h"
#include "measure/kept_libraries.h"
#include "platform/process/library.h"

namespace measure {

namespace {

constexpr char kEngineLibrary[] = "ZEMa_DLL.so";
constexpr char kVandor[] = "Vandor.so";
constexpr char kKelmar[] = "Kelmar.so";
constexpr char kPlexor[] = "Plexor.so";
constexpr char kSorvik[] = "Sorvik.so";
constexpr char16_t kDeviceSetting[] = u"AsioDriverName";
constexpr int32_t kDeviceSettingChars = 1000;
constexpr int kSync = 0;

constexpr uint32_t kParamWeighting = 3;
constexpr uint32_t kParamSpeed = 5;
constexpr uint32_t kParamBandLevels = 50;
constexpr uint32_t kParamOverall = 51;
constexpr double kSlowSpeed = 0.95;
constexpr double kIdleLevel = -120.0;
constexpr int kMaxBands = 256; // more than any band resolution of the analyzer

// Only the low 32 bits of the handle decide whether a module is there.
bool Present(const ZeModuleId& id) {
    return static_cast<uint32_t>(id.module) != 0;
}

// Copies the bytes because a slot need not be aligned for a 32-bit read. It checks no bounds; the
// caller has to know that four bytes lie at that place.
uint32_t U32(const uint8_t* p, size_t at) {
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

int32_t HostCallback(uint32_t, int32_t, void*, void*) {
    return 0;
}

} // namespace

// The engine's entry points, found by name at run time. decltype takes each type from the engine's
// declaration without using the function, so the program does not link against the library, and a
// changed declaration shows up at compile time.
struct AudioEngineHost::Api {
    decltype(&ZEMa_Start) Start = nullptr;
    decltype(&ZEMa_Stop) Stop = nullptr;
    decltype(&ZEMa_AddZeModule) AddZeModule = nullptr;
    decltype(&ZEMa_GetZeModulePtr) GetZeModulePtr = nullptr;
    decltype(&ZEMa_GetMyZeModuleHandle) GetMyZeModuleHandle = nullptr;
    decltype(&ZEMa_AddZeModuleNotification) AddZeModuleNotification = nullptr;
    decltype(&ZEMa_RemoveZeModuleNotification) RemoveZeModuleNotification = nullptr;
    decltype(&ZEMa_AddZarazToStreamer) AddZarazToStreamer = nullptr;
    decltype(&ZEMa_AddZets) AddZets = nullptr;
    decltype(&ZEMa_ConnectZetsPinToStreamerIO) ConnectZetsPinToStreamerIO = nullptr;
    decltype(&ZEMa_GetStreamerInfo) GetStreamerInfo = nullptr;
    decltype(&ZEMa_SetStreamerInfo) SetStreamerInfo = nullptr;
    decltype(&ZEMa_OpenZetsDialog) OpenZetsDialog = nullptr;
    decltype(&ZEMa_StartStopStreaming) StartStopStreaming = nullptr;
    decltype(&ZEMa_RemoveAllZets) RemoveAllZets = nullptr;
    decltype(&ZEMa_GetZetsParameter) GetZetsParameter = nullptr;
    decltype(&ZEMa_SetZetsParameter) SetZetsParameter = nullptr;
    decltype(&ZEMa_GetSampleRate_ByZaraz) GetSampleRate_ByZaraz = nullptr;
    decltype(&ZEMa_SetSampleRate_ByZaraz) SetSampleRate_ByZaraz = nullptr;
    decltype(&ZEMa_IsStreaming) IsStreaming = nullptr;
    decltype(&ZEMa_RemoveZeModule) RemoveZeModule = nullptr;
    decltype(&ZEMa_ReleaseData) ReleaseData = nullptr; // frees the driver list's block
};

AudioEngineHost::AudioEngineHost(Services services)
    : services_(std::move(services)), api_(std::make_unique<Api>()) {
    folder_ = services_.folder.empty() ? plat::GetProgramFolder() : services_.folder;
    // Made before the first early return, because the destructor asks client_ even when the engine
    // library was not found.
    client_ = std::make_unique<TarvisCommClient>(services_.showMessage, folder_);

    // Zeroed, so that without a stored setting the name is empty, which DeviceKindOf takes for the
    // primary capture device.
    char16_t stored[kDeviceSettingChars] = {};
    GetRegistryString(kDeviceSetting, stored, kDeviceSettingChars);
    storedName_ = Utf16ToUtf8(stored);
    chosenName_ = storedName_;

    std::string error;
    library_ = plat::Library::OpenPath(folder_ + "/" + kEngineLibrary, &error);
    if (!library_) {
        loadError_ = error.empty() ? std::string(kEngineLibrary) + " not found" : error;
        return;
    }
    std::string missing;
    // Looks up one entry point and keeps the first missing name for the error text; the remaining
    // ones are still tried.
    auto bind = [&](const char* name, auto* out) {
        *out = library_->Function<std::remove_reference_t<decltype(*out)>>(name);
        if (!*out && missing.empty())
            missing = name;
    };
    Api& a = *api_;
    bind("ZEMa_Start", &a.Start);
    bind("ZEMa_Stop", &a.Stop);
    bind("ZEMa_AddZeModule", &a.AddZeModule);
    bind("ZEMa_GetZeModulePtr", &a.GetZeModulePtr);
    bind("ZEMa_GetMyZeModuleHandle", &a.GetMyZeModuleHandle);
    bind("ZEMa_AddZeModuleNotification", &a.AddZeModuleNotification);
    bind("ZEMa_RemoveZeModuleNotification", &a.RemoveZeModuleNotification);
    bind("ZEMa_AddZarazToStreamer", &a.AddZarazToStreamer);
    bind("ZEMa_AddZets", &a.AddZets);
    bind("ZEMa_ConnectZetsPinToStreamerIO", &a.ConnectZetsPinToStreamerIO);
    bind("ZEMa_GetStreamerInfo", &a.GetStreamerInfo);
    bind("ZEMa_SetStreamerInfo", &a.SetStreamerInfo);
    bind("ZEMa_OpenZetsDialog", &a.OpenZetsDialog);
    bind("ZEMa_StartStopStreaming", &a.StartStopStreaming);
    bind("ZEMa_RemoveAllZets", &a.RemoveAllZets);
    bind("ZEMa_GetZetsParameter", &a.GetZetsParameter);
    bind("ZEMa_SetZetsParameter", &a.SetZetsParameter);
    bind("ZEMa_GetSampleRate_ByZaraz", &a.GetSampleRate_ByZaraz);
    bind("ZEMa_SetSampleRate_ByZaraz", &a.SetSampleRate_ByZaraz);
    bind("ZEMa_IsStreaming", &a.IsStreaming);
    bind("ZEMa_RemoveZeModule", &a.RemoveZeModule);
    bind("ZEMa_ReleaseData", &a.ReleaseData);
    if (!missing.empty()) {
        loadError_ = library_->Path() + " lacks " + missing;
        return;
    }
    // Set only when every entry point was found. StartNext refuses to run without it, so the
    // methods behind it call through api_ without testing each pointer.
    bound_ = true;
    if (services_.startLater)
        return;
    while (StartNext() == StartStep::More) {
    }
}

// Does one part of the start per call, so that the caller can serve its window in between. The
// step number moves on before the part runs; a failed engine start puts it back to 0, and the next
// call tries again.
AudioEngineHost::StartStep AudioEngineHost::StartNext() {
    if (!bound_)
        return StartStep::Failed;
    switch (startStep_++) {
    case 0:
        StartEngine();
        if (!context_) {
            loadError_ = "the engine did not start";
            startStep_ = 0;
            return StartStep::Failed;
        }
        // Has to be set before the third step, as the device selection methods return 0 while
        // loaded_ is false.
        loaded_ = true;
        return StartStep::More;
    case 1:
        ListInputDevices();
        return StartStep::More;
    case 2:
        SelectStoredDevice();
        // Done even when no device opened: the engine is up, and a device can still be chosen
        // later.
        return StartStep::Done;
    default:
        // Keeps the counter from growing when callers go on asking after the end.
        startStep_ = 3;
        return loaded_ ? StartStep::Done : StartStep::Failed;
    }
}

AudioEngineHost::~AudioEngineHost() {
    // The engine stops while library_ is still held, since the pointers in api_ lead into its
    // code.
    StopEngine();
    if (client_->IsOpen())
        client_->Close();
    // The engine library stays loaded for the process's life, as threads it started may still
    // be on their way out; a later host finds it loaded already.
    KeepLoaded(std::move(library_));
}

std::u16string AudioEngineHost::LibraryPath(const char* name) const {
    return Utf8ToUtf16(folder_ + "/" + name);
}

void AudioEngineHost::Wait(int ms) {
    ServeMessagesFor(ms);
}

void AudioEngineHost::StartEngine() {
    ownId_ = api_->Start({8, &HostCallback});
    if (!context_)
        context_ = api_->GetZeModulePtr();
    // The id is asked for a second time if Start gave none. If it is still absent, context_ is
    // cleared, and StartNext reports that as a failed start.
    if (!Present(ownId_))
        ownId_ = api_->GetMyZeModuleHandle();
    if (!Present(ownId_))
        context_ = nullptr; // no station to load modules on
}

// Takes things down in the reverse order of loading: streamer, graph manager, engine. The cleared
// context_ makes a second call do nothing.
void AudioEngineHost::StopEngine() {
    if (!context_)
        return;
    if (Present(streamerId_))
        api_->RemoveZeModule(context_, &streamerId_, kSync, nullptr);
    streamerId_ = {};
    if (Present(graphManagerId_))
        api_->RemoveZeModule(context_, &graphManagerId_, kSync, nullptr);
    graphManagerId_ = {};
    api_->Stop(0);
    ownId_ = {};
    context_ = nullptr;
    sampleRate_ = 0;
    running_ = 0;
}

void AudioEngineHost::ListInputDevices() {
    devices_.clear();
    // The ASIO streamer is loaded here only to ask for its driver list and is removed at the end.
    // LoadStreamer loads it again when a driver is chosen.
    ZeModuleId temp =
        api_->AddZeModule(context_, LibraryPath(kVandor).c_str(), ownId_.station, 0, 0, kSync, nullptr);
    if (!Present(temp))
        return;
    void* info = nullptr;
    // An empty answer still hands over its block, so it is released whatever the result.
    if (api_->GetStreamerInfo(context_, temp, &info, kSync, nullptr) && info) {
        // {u64 streamer type, u32 info kind, u32 size n, u32 slot of the data, u32 0} then the
        // data: {u32 count, u32 slot of the entries}, entries of {u32 index, u32 length, u32 slot
        // of the name}. Slots count from the block's start; each is checked against the block.
        const auto* block = static_cast<const uint8_t*>(info);
        uint64_t type;
        std::memcpy(&type, block, 8);
        const uint32_t size = U32(block, 12);
        // Widened before the addition: in 32 bits a size of 0xFFFFFFF8 plus 24 would wrap round to
        // 16.
        const size_t end = 24 + size_t{size};
        const uint32_t data = U32(block, 16);
        if (type == 1 && U32(block, 8) == 1 && size >= 8 && data >= 24 && data + 8 <= end) {
            const uint32_t count = U32(block, data);
            const uint32_t entries = U32(block, data + 4);
            // Stops at the first entry that would run past the block, whatever count says. With
            // size 80 the end is 104; entries at 32 then leave room for six, as 32 + 12 * 6 = 104.
            for (uint32_t i = 0; i < count && entries >= 24 && entries + 12 * size_t{i + 1} <= end; ++i) {
                const uint8_t* e = block + entries + 12 * i;
                const uint32_t length = U32(e, 4), name = U32(e, 8);
                // Drops entries with no name or with one outside the block. It also keeps length -
                // 1 below from wrapping.
                if (length == 0 || name < 24 || name + size_t{length} > end)
                    continue;
                const char* text = reinterpret_cast<const char*>(block + name);
                // length counts the closing zero: "ABC" comes with 4, so at most 3 characters are
                // taken, fewer if a zero comes earlier.
                devices_.push_back(
                    {static_cast<int32_t>(U32(e, 0)), std::string(text, strnlen(text, length - 1))});
            }
        }
    }
    if (info)
        api_->ReleaseData(info);
    api_->RemoveZeModule(context_, &temp, kSync, nullptr);
}

// Tells the streamer kind from the name alone. An empty name means the primary capture device, the
// two microphones are known by their exact names, and everything else counts as an ASIO driver.
int AudioEngineHost::DeviceKindOf(const std::string& name) {
    if (name.empty() || name == "Umik-1  Gain: 18dB" || name == "USB Audio Device")
        return kDirectSound;
    return kAsio;
}

int AudioEngineHost::SelectStoredDevice() {
    if (!loaded_)
        return 0;
    // A copy, because the selection methods take the name by reference and StoreDeviceName assigns
    // chosenName_ while they still use it.
    const std::string choice = chosenName_;
    int ok = DeviceKindOf(choice) == kAsio ? SelectAsioDriverByName(choice, 1)
                                           : SelectDirectSoundDevice(choice, 1);
    if (!ok && !choice.empty()) {
        // The choice stays in the settings: its driver or microphone may only be missing for now.
        if (!toldUnopened_ && services_.note)
            services_.note("the measurement input \"" + choice +
                           "\" cannot be opened; the primary capture device stands in for it");
        // One note per host, however often the choice is tried again.
        toldUnopened_ = true;
        ok = SelectDirectSoundDevice({}, 1, false);
    } else if (!ok) {
        ok = SelectDirectSoundDevice({}, 1);
    }
    if (!ok)
        return 0;
    // The device settles: over as soon as the graph manager reports its rate, 200 ms at most.
    ServeMessagesUntil(
        [this] { return api_->GetSampleRate_ByZaraz(context_, graphManagerId_, 1, 1, kSync, 0) > 0.0; }, 200,
        20);
    return 1;
}

// storedName_ is the device now in use, chosenName_ the one the settings keep; they differ while
// the primary device stands in. The cut at 999 bytes leaves room for the closing zero in the
// constructor's 1000-character buffer, as UTF-16 needs no more units than UTF-8 has bytes.
void AudioEngineHost::StoreDeviceName(const std::string& name, bool remember) {
    storedName_ = name.substr(0, kDeviceSettingChars - 1);
    if (!remember)
        return;
    chosenName_ = storedName_;
    SetRegistryString(kDeviceSetting, Utf8ToUtf16(storedName_).c_str());
}

int AudioEngineHost::SelectAsioDriverByIndex(int index, int reload) {
    if (!loaded_ || index < 0 || index >= static_cast<int>(devices_.size()))
        return 0;
    currentIndex_ = index;
    // A copy, since ApplyAsioDriver serves messages while it waits and passes on a pointer into
    // the name; it must not depend on devices_ staying unchanged.
    const AsioDriverEntry entry = devices_[index];
    StoreDeviceName(entry.name);
    return ApplyAsioDriver(entry, reload);
}

// The name has to match a listed driver exactly. Without a match it returns 0 and leaves the
// streamer, the current index and the stored name as they were.
int AudioEngineHost::SelectAsioDriverByName(const std::string& name, int reload) {
    if (!loaded_)
        return 0;
    if (name == kTarvisAsioDriver && !client_->IsOpen())
        client_->Open(); // a failure shows its own message and does not stop the choice
    for (size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].name == name) {
            currentIndex_ = static_cast<int>(i);
            const AsioDriverEntry entry = devices_[i];
            StoreDeviceName(entry.name);
            return ApplyAsioDriver(entry, reload);
        }
    }
    return 0;
}

int AudioEngineHost::ApplyAsioDriver(const AsioDriverEntry& entry, int reload) {
    const bool wasRunning = api_->IsStreaming(context_, streamerId_, kSync, nullptr) != 0;
    running_ = wasRunning ? 1 : 0;
    if (wasRunning) {
        api_->StartStopStreaming(context_, 0, streamerId_, 0, kSync, nullptr);
        // Gives the stream time to run out before LoadStreamer removes its module.
        Wait(500);
    }
    if (reload)
        LoadStreamer(kAsio);
    // The length includes the closing zero, and the name is passed as a pointer, so entry has to
    // live through the call.
    StreamerDeviceSelect select{0, static_cast<uint32_t>(entry.name.size() + 1), entry.name.c_str()};
    api_->SetStreamerInfo(context_, streamerId_, 1, 0, 1, 12, &select, 0, kSync, nullptr);
    // The rate doubles as the test of success: a driver that did not open shows up as a rate
    // FinishDeviceChange rejects.
    const double rate = api_->GetSampleRate_ByZaraz(context_, graphManagerId_, 1, 1, kSync, 0);
    return FinishDeviceChange(rate, wasRunning);
}

int AudioEngineHost::SelectDirectSoundDevice(const std::string& name, int reload, bool remember) {
    if (!loaded_)
        return 0;
    bool wasRunning = false;
    // At the first selection no streamer is loaded yet, so there is nothing to ask or stop.
    if (ownId_.station && streamerId_.station) {
        wasRunning = api_->IsStreaming(context_, streamerId_, kSync, nullptr) != 0;
        running_ = wasRunning ? 1 : 0;
        if (wasRunning) {
            api_->StartStopStreaming(context_, 0, streamerId_, 0, kSync, nullptr);
            Wait(500);
        }
    }
    if (reload)
        LoadStreamer(kDirectSound);
    // {u32 capture 1, u32 render 0, u32 name length, u32 slot of the capture name, u32 slot of
    // the render name}, the name behind it: slots count from the record's start.
    std::vector<uint8_t> record(20 + (name.empty() ? 0 : name.size() + 1), 0);
    // "USB Audio Device" has 16 characters: length 17, name at 20, record 37 bytes long. The zero
    // fill supplies the closing zero, as only the characters are copied. An empty name gives
    // length 1, slot 0 and the bare 20 bytes.
    const uint32_t header[5] = {1, 0, static_cast<uint32_t>(name.size() + 1), name.empty() ? 0u : 20u, 0};
    std::memcpy(record.data(), header, sizeof header);
    if (!name.empty())
        std::memcpy(record.data() + 20, name.c_str(), name.size());
    const uint32_t found =
        api_->SetStreamerInfo(context_, streamerId_, 1, 0, 2, static_cast<uint32_t>(record.size()),
                              record.data(), 0, kSync, nullptr);
    // Stored whether or not the device was found, so a microphone that is unplugged now remains
    // the choice for the next start, unless remember is false.
    StoreDeviceName(name, remember);
    double rate = 0.0;
    if (found)
        rate = api_->GetSampleRate_ByZaraz(context_, graphManagerId_, 1, 1, kSync, 0);
    return FinishDeviceChange(rate, wasRunning);
}

// Common end of both device changes. The range test turns zero, negative, NaN and absurdly large
// rates into 0 and keeps the conversion to int defined.
int AudioEngineHost::FinishDeviceChange(double rate, bool wasRunning) {
    sampleRate_ = rate > 0.0 && rate < 1e7 ? static_cast<int>(rate) : 0;
    if (sampleRate_ == 0)
        return 0; // streaming stays off
    // The stream is set to 48000, while sampleRate_ keeps what the device reported, such as 44100.
    // The analyzer methods below test it only for zero.
    if (sampleRate_ != 48000)
        api_->SetSampleRate_ByZaraz(context_, graphManagerId_, 1, 48000.0, 1, kSync, 0);
    if (wasRunning) {
        running_ = 1;
        api_->StartStopStreaming(context_, 1, streamerId_, 0, kSync, nullptr);
    }
    return 1;
}

// Replaces the streamer and the graph manager together, since the new streamer has to be bound to
// a fresh graph manager. Both callers ignore the result; a failure reaches them as a missing rate.
int AudioEngineHost::LoadStreamer(int kind) {
    if (Present(streamerId_))
        api_->RemoveZeModule(context_, &streamerId_, kSync, nullptr);
    streamerId_ = {};
    streamerId_ = api_->AddZeModule(context_, LibraryPath(kind == kAsio ? kVandor : kKelmar).c_str(),
                                    ownId_.station, 0, 0, kSync, nullptr);
    if (!Present(streamerId_))
        return 0;
    if (Present(graphManagerId_))
        api_->RemoveZeModule(context_, &graphManagerId_, kSync, nullptr);
    graphManagerId_ = {};
    graphManagerId_ =
        api_->AddZeModule(context_, LibraryPath(kPlexor).c_str(), ownId_.station, 0, 0, kSync, nullptr);
    if (!Present(graphManagerId_))
        return 0;
    // The graph manager may need a moment before it takes the streamer: the binding is tried
    // again while it fails, for 200 ms at most.
    uint32_t bound = 0;
    ServeMessagesUntil(
        [&] {
            // The last attempt's answer stays in bound, so the result is right both when the
            // binding takes and when the time runs out.
            return (bound = api_->AddZarazToStreamer(context_, graphManagerId_, streamerId_, kSync,
                                                     nullptr)) != 0;
        },
        200, 20);
    return bound != 0 ? 1 : 0;
}

void AudioEngineHost::StartAnalyzer(int speed, int weighting) {
    if (sampleRate_ == 0)
        return;
    analyzerChannel_ = 0;
    if (IsTarvisSelected())
        client_->PrepareMic();
    analyzerId_ = api_->AddZets(context_, LibraryPath(kSorvik).c_str(), graphManagerId_, kSync, nullptr);
    // No analyzer came: running_ is left as it was and the stream is not started. ReadBandLevels
    // tests the same id before it asks for levels.
    if (static_cast<uint32_t>(analyzerId_.zets) == 0) {
        if (services_.showError)
            services_.showError(folder_ + "/" + kSorvik + "\nNot Found");
        return;
    }
    api_->ConnectZetsPinToStreamerIO(context_, 0, analyzerId_, 0, analyzerChannel_, 1, kSync, nullptr);
    // Both settings go to the analyzer just added, so they have to follow AddZets; set before
    // streaming starts, they hold from the first block.
    SetSpeed(speed);
    SetWeighting(weighting);
    running_ = 1;
    api_->StartStopStreaming(context_, 1, streamerId_, 0, kSync, nullptr);
}

void AudioEngineHost::StopAnalyzer() {
    if (sampleRate_ == 0)
        return;
    if (IsTarvisSelected())
        client_->ReleaseMic();
    // Cleared before the waits: a timer served during them that calls ReadBandLevels gets the idle
    // level and does not ask an analyzer that is being removed.
    running_ = 0;
    api_->StartStopStreaming(context_, 0, streamerId_, 0, kSync, nullptr);
    // The stream gets time to stop before the analyzer is taken out of the graph.
    Wait(200);
    api_->RemoveAllZets(context_, graphManagerId_, kSync, nullptr);
    Wait(200);
}

// Returns how many bands were written. While the analyzer is stopped it fills values and overall
// with -120 dB and still returns 0, so a caller can draw the idle state without a case of its own.
int AudioEngineHost::ReadBandLevels(double* values, int count, double* overall) {
    if (sampleRate_ == 0 || count < 0)
        return 0;
    if (!running_) {
        if (overall)
            *overall = kIdleLevel;
        if (values)
            std::fill(values, values + count, kIdleLevel);
        return 0;
    }
    if (!values || static_cast<uint32_t>(analyzerId_.zets) == 0)
        return 0;
    // The buffer holds every band the analyzer may give; the copy is bounded by count.
    std::vector<double> buffer(std::max(count, kMaxBands), 0.0);
    uint32_t size = static_cast<uint32_t>(8 * buffer.size());
    api_->GetZetsParameter(context_, analyzerId_, kParamBandLevels, buffer.data(), &size, 0, 1, 1, kSync,
                           nullptr);
    // size comes back as the number of bytes the analyzer wrote: 31 bands give 248, so n is 31.
    // The other two limits hold n within the buffer and within the caller's array.
    const int n = std::min<int>({static_cast<int>(size / 8), static_cast<int>(buffer.size()), count});
    std::copy_n(buffer.begin(), n, values);
    if (overall) {
        // The call's result is no success flag: an answer is known by the value it carries.
        double level = std::numeric_limits<double>::quiet_NaN();
        uint32_t one = 8;
        api_->GetZetsParameter(context_, analyzerId_, kParamOverall, &level, &one, 0, 1, 1, kSync, nullptr);
        if (one == 8 && !std::isnan(level))
            *overall = level;
    }
    return n;
}

void AudioEngineHost::SetSpeed(int speed) {
    if (sampleRate_ == 0)
        return;
    // Any speed other than 1 selects the normal one.
    const double value = speed == 1 ? kSlowSpeed : 0.0;
    api_->SetZetsParameter(context_, analyzerId_, kParamSpeed, &value, 8, 1, 1, kSync, nullptr);
}

void AudioEngineHost::SetWeighting(int weighting) {
    if (sampleRate_ == 0)
        return;
    const int32_t value = weighting;
    api_->SetZetsParameter(context_, analyzerId_, kParamWeighting, &value, 4, 1, 1, kSync, nullptr);
}

int AudioEngineHost::IsSlowSpeed() {
    if (sampleRate_ == 0)
        return 0;
    double value = 0.0;
    uint32_t size = 8;
    api_->GetZetsParameter(context_, analyzerId_, kParamSpeed, &value, &size, 0, 1, 1, kSync, nullptr);
    // An exact comparison works because SetSpeed writes this same constant; a nearby value set
    // elsewhere would count as normal speed.
    return value == kSlowSpeed ? 1 : 0;
}

int AudioEngineHost::GetWeighting() {
    if (sampleRate_ == 0)
        return 0;
    int32_t value = 0;
    uint32_t size = 4;
    api_->GetZetsParameter(context_, analyzerId_, kParamWeighting, &value, &size, 0, 1, 1, kSync, nullptr);
    return value;
}

int AudioEngineHost::IsDirectSoundSelected() const {
    // Judged by the name in use, so the primary device counts here also while it stands in for a
    // missing driver.
    return DeviceKindOf(storedName_) == kDirectSound ? 1 : 0;
}

int AudioEngineHost::IsTarvisSelected() const {
    // The kind is tested first because SelectDirectSoundDevice leaves currentIndex_ alone; an
    // earlier Tarvis choice could otherwise still count as selected.
    if (IsDirectSoundSelected())
        return 0;
    return GetCurrentDeviceName() == kTarvisAsioDriver ? 1 : 0;
}

std::string AudioEngineHost::GetDeviceName(int index) const {
    // The empty answer for a position outside the list is relied on by the settings panel, which
    // asks with whatever its pending choice yields.
    if (index < 0 || index >= static_cast<int>(devices_.size()))
        return {};
    return devices_[index].name;
}

} // namespace measure
