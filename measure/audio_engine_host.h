#pragma once
// The program's only link to the audio-graph engine ZEMa_DLL.so: starts a station on the GUI
// thread, lists the ASIO drivers, chooses the capture device (Vandor for ASIO, Kelmar for the
// sound system's capture devices, always behind Plexor), forces 48000 Hz, and runs and polls
// the Sorvik analyzer node. It owns the measurement-interface client.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "measure/tarvis_comm_client.h"
#include "zema/zemadll.h"
#include "zema/zemoduleutility.h"

namespace plat {
class Library;
}

namespace measure {

// The ASIO driver of the maker's measurement interface.
constexpr char kTarvisAsioDriver[] = "TUSBAudio ASIO Driver";

struct AsioDriverEntry {
    int32_t index; // as the streamer numbers it
    std::string name;
};

class AudioEngineHost {
public:
    struct Services {
        // Folder of the engine, module and effect libraries; the program folder when empty.
        std::string folder;
        // Language message as a warning (the measurement-interface client's failures).
        std::function<void(int messageId)> showMessage;
        // An error box with this text and the caption "Error".
        std::function<void(const std::string& text)> showError;
        // A note for the log (the stored input that cannot be opened).
        std::function<void(const std::string& text)> note;
        // Load and bind the engine only; StartNext starts it later, one step a call.
        bool startLater = false;
    };

    enum class StartStep { More, Done, Failed };

    enum DeviceKind { kAsio = 1, kDirectSound = 2 };

    // Loads the engine and starts it, lists the drivers and chooses the stored device. Without
    // the engine library or one of its entry points the host stays unloaded: no device, sample
    // rate 0, and every operation does nothing.
    explicit AudioEngineHost(Services services);
    ~AudioEngineHost();
    AudioEngineHost(const AudioEngineHost&) = delete;
    AudioEngineHost& operator=(const AudioEngineHost&) = delete;

    // The engine is running.
    bool IsLoaded() const { return loaded_; }
    // The engine library is loaded with every entry point (it may not be started yet).
    bool IsBound() const { return bound_; }
    // The next step of a later start: the engine, the driver list, the stored device. Failed
    // when the engine did not start (LoadError tells why); Done once nothing is left.
    StartStep StartNext();
    const std::string& LoadError() const { return loadError_; }

    // The input chosen in the settings; when it cannot be opened, the primary capture device
    // for now, with the choice kept in the settings and a note the first time.
    int SelectStoredDevice();
    int SelectAsioDriverByIndex(int index, int reload);
    int SelectAsioDriverByName(const std::string& name, int reload);
    // Empty name: the primary capture device. Without remember the settings keep their choice.
    int SelectDirectSoundDevice(const std::string& name, int reload, bool remember = true);

    void StartAnalyzer(int speed, int weighting);
    void StopAnalyzer();
    // Writes at most count values; returns how many the analyzer gave.
    int ReadBandLevels(double* values, int count, double* overall);
    void SetSpeed(int speed);
    void SetWeighting(int weighting);
    int IsSlowSpeed();
    int GetWeighting();

    int GetSampleRate() const { return sampleRate_; }
    int IsTarvisSelected() const;
    int IsDirectSoundSelected() const;
    int IsTarvisOpen() const { return client_->IsOpen(); }
    const std::vector<AsioDriverEntry>& GetDeviceList() const { return devices_; }
    int GetCurrentDeviceIndex() const { return currentIndex_; }
    const std::string& GetStoredDeviceName() const { return storedName_; }
    // The entry's name; empty past the list.
    std::string GetDeviceName(int index) const;
    std::string GetCurrentDeviceName() const { return GetDeviceName(currentIndex_); }
    static int DeviceKindOf(const std::string& name);

    TarvisCommClient& Client() { return *client_; }
    int IsRunning() const { return running_; }

private:
    struct Api;

    void StartEngine();
    void StopEngine();
    void ListInputDevices();
    int ApplyAsioDriver(const AsioDriverEntry& entry, int reload);
    int FinishDeviceChange(double rate, bool wasRunning);
    int LoadStreamer(int kind);
    void StoreDeviceName(const std::string& name, bool remember = true);
    std::u16string LibraryPath(const char* name) const;
    void Wait(int ms);

    Services services_;
    std::unique_ptr<plat::Library> library_;
    std::unique_ptr<Api> api_;
    bool bound_ = false;
    bool loaded_ = false;
    int startStep_ = 0;
    std::string loadError_;
    std::string folder_;
    ZeModule* context_ = nullptr;
    ZeModuleId ownId_{};
    ZeModuleId streamerId_{};
    ZeModuleId graphManagerId_{};
    ZetsId analyzerId_{};
    uint32_t analyzerChannel_ = 0;
    std::unique_ptr<TarvisCommClient> client_;
    std::vector<AsioDriverEntry> devices_;
    int currentIndex_ = -1;
    std::string storedName_; // the input in use
    std::string chosenName_; // the input the settings hold
    bool toldUnopened_ = false;
    int running_ = 0;
    int sampleRate_ = 0;
};

} // namespace measure
