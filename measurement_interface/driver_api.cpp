/*
 * Keeps one library and one device handle behind a mutex and runs the audio processor's queries,
 * reset and firmware update on them. Public methods take the lock, then use the Locked helpers,
 * TryOpen and PollDfu, which expect it to be held; the mutex is not recursive, so a public method
 * must not call another. OpenDevice comes first: the queries, the reset and the update give up
 * without an open device. PollDfu refreshes the status fields that both phases of the update test.
 */
#include "measurement_interface/driver_api.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/utf16.h"
#include "measurement_interface/target_core.h"

namespace tarvis {

namespace {

constexpr int kResetAttempts = 5;
constexpr int kDfuAttempts = 10;
constexpr uint32_t kDfuIdle = 0, kDfuDone = 5, kDfuFailed = 6;
constexpr size_t kMaxImagePathUnits = 260;

// Least significant byte first: 44 AC 00 00 gives AC44, or 44100. The top byte is cast before its
// shift because it could overflow a signed int.
uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The NUL-terminated UTF-16 name of a clock-source record, never read past the record.
std::u16string RecordName(const uint8_t* record) {
    std::u16string name;
    for (size_t at = plat::usbaudio::kClockSourceNameOffset; at + 1 < plat::usbaudio::kClockSourceRecordSize;
         at += 2) {
        char16_t c = static_cast<char16_t>(record[at] | (record[at + 1] << 8));
        if (c == 0)
            break;
        name += c;
    }
    return name;
}

} // namespace

DriverApi& Driver() {
    static DriverApi* api = new DriverApi; // shared by all handles for the process's life
    return *api;
}

bool DriverApi::Load() {
    std::lock_guard lock(mu_);
    return LoadLocked();
}

bool DriverApi::LoadLocked() {
    if (library_.loaded())
        return true;
    char16_t folder[2049] = {};
    GetRegistryString(kInstallPathSetting, folder, 2049);
    if (folder[0] == 0)
        return false;
    std::string path = Utf16ToUtf8(folder) + "/" + plat::usbaudio::kApiLibraryName;
    return library_.Load(path);
}

bool DriverApi::DeviceOpen() {
    std::lock_guard lock(mu_);
    return DeviceOpenLocked();
}

void DriverApi::CloseDeviceLocked() {
    if (DeviceOpenLocked())
        library_.calls().CloseDevice(device_);
    device_ = 0;
}

// Returns the caller's code when enumeration fails, so each caller chooses what that failure
// means: OpenDevice passes 3, ResetXMOS its last code.
int DriverApi::TryOpen(int code) {
    const auto& c = library_.calls();
    if (c.EnumerateDevices() != 0)
        return code;
    if (c.GetDeviceCount() < 1)
        return 4;
    plat::usbaudio::DeviceHandle handle = 0;
    c.OpenDeviceByIndex(0, &handle); // its status says nothing the handle does not
    device_ = handle;
    c.GetApiVersion();
    return 0;
}

int DriverApi::OpenDevice() {
    std::lock_guard lock(mu_);
    if (!LoadLocked())
        return 2;
    CloseDeviceLocked();
    return TryOpen(3);
}

void DriverApi::CloseAndUnload() {
    std::lock_guard lock(mu_);
    // Closing goes through the library's own function table, so it must come before Unload.
    if (library_.loaded())
        CloseDeviceLocked();
    device_ = 0;
    library_.Unload();
}

int32_t DriverApi::PropertyWord() {
    std::lock_guard lock(mu_);
    if (!library_.loaded() || !DeviceOpenLocked())
        return 0;
    uint8_t record[plat::usbaudio::kDevicePropertiesSize] = {};
    library_.calls().GetDeviceProperties(device_, record);
    return static_cast<int32_t>(Le32(record + 8));
}

int32_t DriverApi::ResetXMOS(TargetCore* core) {
    std::lock_guard lock(mu_);
    if (!core || !library_.loaded() || !DeviceOpenLocked())
        return 1;
    CloseDeviceLocked();
    core->ResetXMOS();
    int code = 1;
    // TryOpen hands back the code it was given when enumeration fails, so a 4 from an earlier
    // attempt stays: one failure, one empty device list and three more failures end as 20004, five
    // failures as 20001. A pause follows each failed attempt, the last one included.
    for (int attempt = 0; attempt < kResetAttempts; ++attempt) {
        code = TryOpen(code);
        if (code == 0)
            return 1;
        env_.clock->Sleep(env_.timings.reopenPauseMs);
    }
    device_ = 0;
    return 20000 + code;
}

int32_t DriverApi::GetSourceClockInfo(int32_t* internalClockId, int32_t* spdifClockId) {
    // Cleared before the checks, so a return of 0, or a clock name not found, leaves 0 rather than
    // an old id.
    if (internalClockId)
        *internalClockId = 0;
    if (spdifClockId)
        *spdifClockId = 0;
    std::lock_guard lock(mu_);
    if (!library_.loaded() || !DeviceOpenLocked())
        return 0;
    constexpr uint32_t kCapacity = 2;
    std::vector<uint8_t> records(kCapacity * plat::usbaudio::kClockSourceRecordSize, 0);
    uint32_t count = 0;
    if (library_.calls().GetSupportedClockSources(device_, kCapacity, records.data(), &count) != 0) {
        // This call still fails, but the device is reopened so that the next one can start with a
        // new handle.
        CloseDeviceLocked();
        TryOpen(1);
        return 0;
    }
    // count is filled in by the library; the second bound keeps the walk inside the two records
    // allocated.
    for (uint32_t i = 0; i < count && i < kCapacity; ++i) {
        const uint8_t* record = records.data() + i * plat::usbaudio::kClockSourceRecordSize;
        int32_t id = static_cast<int32_t>(Le32(record + plat::usbaudio::kClockSourceIdOffset));
        std::u16string name = RecordName(record);
        if (name == kInternalClockName) {
            if (internalClockId)
                *internalClockId = id;
        } else if (name == kSpdifClockName) {
            if (spdifClockId)
                *spdifClockId = id;
        }
    }
    return 1;
}

void DriverApi::Trace(const char* format, ...) {
    if (!env_.trace)
        return;
    char line[1023];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length it needed, so a line of 1023 characters or more is dropped
    // whole, not traced cut.
    if (n >= 0 && static_cast<size_t>(n) < sizeof line)
        env_.trace(line);
}

// Without readFirst, the status already held can end the wait at once. With it a fresh read comes
// first, which matters right after a start, when the held state is still idle. The bound adds up
// the pauses, not the time spent in calls, so pollMs must be above 0.
template <typename Done> bool DriverApi::PollDfu(int pollMs, bool readFirst, Done done) {
    uint32_t reserved = 0;
    for (int waited = 0; waited <= env_.timings.dfuMaxWaitMs; waited += pollMs) {
        if (!readFirst && done())
            return true;
        library_.calls().GetDfuStatus(&dfuState_, &bytesDone_, &bytesTotal_, &reserved);
        if (readFirst && done())
            return true;
        env_.clock->Sleep(pollMs);
    }
    return false;
}

// Reverts to the factory image first, then downloads the new one, each in up to ten attempts. The
// lock is held throughout, so other locked calls wait until the update ends.
int32_t DriverApi::UpdateXMOSFirmware(const char* imagePath) {
    std::lock_guard lock(mu_);
    if (!imagePath || !library_.loaded() || !DeviceOpenLocked())
        return 0;
    std::u16string converted = Utf8ToUtf16(imagePath);
    if (converted.size() > kMaxImagePathUnits)
        return 0; // would name another file if cut
    char16_t path[kMaxImagePathUnits + 1] = {};
    std::copy(converted.begin(), converted.end(), path);
    const auto& c = library_.calls();
    const int poll = env_.timings.dfuPollMs;
    auto idle = [this] { return dfuState_ == kDfuIdle; };
    auto percent = [this] { return bytesTotal_ ? 100.0 * bytesDone_ / bytesTotal_ : 0.0; };

    // Neither idle, done nor failed, so the first wait has to read a status before it can pass.
    dfuState_ = 3;
    for (int attempt = 0; attempt < kDfuAttempts; ++attempt) {
        Trace("\nTUSBAUDIO_StartDfuRevertToFactoryImage attempt %d", attempt);
        if (!PollDfu(poll, false, idle))
            return 0;
        bytesDone_ = 0;
        c.StartDfuRevertToFactoryImage(0, 0);
        bool ended = PollDfu(poll, true, [this] {
            return dfuState_ == kDfuDone || dfuState_ == kDfuFailed || dfuState_ == kDfuIdle;
        });
        c.EndDfuProc();
        if (!ended)
            return 0;
        if (dfuState_ != kDfuFailed)
            break;
    }
    if (dfuState_ == kDfuFailed)
        return 0;

    for (int attempt = 0; attempt < kDfuAttempts; ++attempt) {
        c.LoadFirmwareImageFromFile(path, 0);
        if (!PollDfu(poll, false, idle))
            return 0;
        bytesDone_ = 0;
        uint32_t started = c.StartDfuDownload(0, 0, 0);
        Trace("\nTUSBAUDIO_StartDfuDownload attempt %d, ret %d, state %d, perc %.2f", attempt,
              static_cast<int>(started), static_cast<int>(dfuState_), percent());
        // Progress, traced at every poll; the transfer ends in state 5 or 6, or drops to idle.
        uint32_t reserved = 0;
        const int step = env_.timings.dfuDownloadPollMs;
        // Idle is 0 and also passes the < 5 test, which lets the loop start from the idle state
        // just waited for; a drop back to idle is therefore caught by the break after a read.
        for (int waited = 0; dfuState_ < kDfuDone && waited <= env_.timings.dfuMaxWaitMs; waited += step) {
            c.GetDfuStatus(&dfuState_, &bytesDone_, &bytesTotal_, &reserved);
            Trace("\nTUSBAUDIO_StartDfuDownload attempt %d, ret %d, state %d, perc %.2f", attempt,
                  static_cast<int>(started), static_cast<int>(dfuState_), percent());
            env_.clock->Sleep(step);
            if (dfuState_ == kDfuIdle)
                break;
        }
        uint32_t end = c.EndDfuProc();
        if (end != 0) {
            env_.clock->Sleep(poll);
            Trace("\nTUSBAUDIO_EndDfuProc seconda occasione");
            end = c.EndDfuProc();
        }
        // Equal counts end the update: 1 if EndDfuProc returned 0 on its first or second try, else
        // 0. Unequal counts lead to another attempt, which loads the image again.
        if (bytesDone_ == bytesTotal_)
            return end == 0 ? 1 : 0;
        env_.clock->Sleep(env_.timings.dfuRetryPauseMs);
    }
    return 0;
}

} // namespace tarvis
