/*
 * Lets client threads talk to the device through one worker. A setter stores its value and raises
 * a flag under mu_; the worker takes one flag per cycle and does the transfer without holding mu_,
 * while read callers block on served_ until their flag drops. Start reads the identity on its own
 * link before the worker exists, and Stop closes the worker's link and joins. Where both locks are
 * needed, startMu_ is taken before mu_.
 */
#include "measurement_interface/target_core.h"

#include <algorithm>
#include <cstdio>

#include "measurement_interface/command_table.h"

namespace tarvis {

namespace {

constexpr uint8_t kCmdIdentity = 0x24, kCmdData = 0x26, kCmdStatus = 0x81, kCmdKxr = 0x87, kCmdVersion = 0xCC;
// Indexed by Request, so the order must follow the enum: kRange (1) sends 0x85, kAudioReset (3)
// sends 0x88. Entry 0 is never sent, as Serve handles kFirmwareUpdate earlier.
constexpr uint8_t kWriteCommand[] = {0, 0x85, 0x82, 0x88, 0x86, 0x83, 0x84, 0x26};
constexpr int kBootloaderMode = 2;

bool SendRead(HidLink& link, uint8_t command) {
    std::vector<uint8_t> req = BuildReadRequest(command);
    return !req.empty() && link.Write(req.data(), req.size());
}

// A request of unknown length is not sent and counts as failed.
bool Transact(HidLink& link, uint8_t command, std::vector<uint8_t>* reply, int timeoutMs) {
    return SendRead(link, command) && link.ReadReply(command, reply, timeoutMs);
}

} // namespace

TargetCore::TargetCore(Environment& env) : env_(env) {
    // GetInfo reports FF bytes until a status or boot-loader marker is stored.
    status_.fill(0xFF);
}

TargetCore::~TargetCore() {
    // Destroying a std::thread that is still joinable would terminate the process.
    Stop();
}

// Indexes 0 to 4 give one bit each, from 0x10 down to 0x01. Index 10 combines the bits of 2 and 3
// (0x06), 11 equals 3, and other values select nothing.
uint8_t TargetCore::MicMask(int32_t index) {
    switch (index) {
    case 0:
        return 0x10;
    case 1:
        return 0x08;
    case 2:
        return 0x04;
    case 3:
        return 0x02;
    case 4:
        return 0x01;
    case 10:
        return 0x06;
    case 11:
        return 0x02;
    default:
        return 0x00;
    }
}

int32_t TargetCore::Start() {
    std::lock_guard startLock(startMu_);
    if (worker_.joinable())
        return 0;
    int error = 0;
    {
        HidLink link(env_.timings.writeTimeoutMs);
        bool opened = link.Open(&error);
        ReadIdentity(link); // also on a closed link: every step then fails at once
        if (opened)
            link.Close();
    }
    env_.clock->Sleep(env_.timings.startSettleMs);
    if (error == 0) {
        // Must precede the thread's creation: stop_ starts out true, and a worker that still saw
        // it set would leave its loop at once.
        stop_ = false;
        auto link = std::make_shared<HidLink>(env_.timings.writeTimeoutMs);
        worker_ = std::thread(&TargetCore::Worker, this, std::move(link));
    }
    return error;
}

int32_t TargetCore::Stop() {
    std::lock_guard startLock(startMu_);
    std::shared_ptr<HidLink> link;
    {
        // The shared pointer is copied so that Close and join run without mu_, which the worker
        // needs to finish its request.
        std::lock_guard lock(mu_);
        link = workerLink_;
    }
    // Set before the close, so a worker woken by the failed transfer sees it and leaves the loop.
    stop_ = true;
    // Closing wakes a transfer the worker waits on; the worker's pauses end on stop_, so the
    // join is short even inside a firmware update.
    if (link)
        link->Close();
    if (worker_.joinable())
        worker_.join();
    // Callers in WaitServed also test stop_ and would otherwise sleep until their timeout.
    served_.notify_all();
    return 1;
}

void TargetCore::ReadIdentity(HidLink& link) {
    const int timeout = env_.timings.readTimeoutMs;
    std::vector<uint8_t> reply;
    if (!Transact(link, kCmdVersion, &reply, timeout))
        return;
    {
        std::lock_guard lock(mu_);
        std::copy_n(reply.begin() + 2, 4, version_.begin());
        // The status reads AA in boot-loader mode whether or not the identity read succeeds:
        // the boot-loader has no identity command, and the client tells the mode by those bytes.
        if (reply[1] == kBootloaderMode) {
            bootloader_ = true;
            status_.fill(0xAA);
        }
    }
    if (!Transact(link, kCmdIdentity, &reply, timeout))
        return;
    {
        std::lock_guard lock(mu_);
        std::copy_n(reply.begin() + 1, 14, identity_.begin());
        // A status poll here would overwrite the AA bytes.
        if (bootloader_)
            return;
    }
    bool changed = false;
    PollStatus(link, &changed);
}

// On failure neither status_ nor *changed is touched, so the caller must preset *changed.
bool TargetCore::PollStatus(HidLink& link, bool* changed) {
    std::vector<uint8_t> reply;
    if (!Transact(link, kCmdStatus, &reply, env_.timings.readTimeoutMs))
        return false;
    std::lock_guard lock(mu_);
    *changed = !std::equal(status_.begin(), status_.end(), reply.begin() + 1);
    std::copy_n(reply.begin() + 1, 7, status_.begin());
    return true;
}

// The sink is copied and called outside mu_, so it can call back into GetInfo or a setter without
// deadlocking on the non-recursive mutex.
void TargetCore::Post(int32_t wParam) {
    std::optional<TarvisStatusSink> sink;
    {
        std::lock_guard lock(mu_);
        sink = sink_;
    }
    if (sink && sink->post)
        sink->post(sink->context, wParam, 0);
}

void TargetCore::Worker(std::shared_ptr<HidLink> link) {
    int ignored = 0;
    link->Open(&ignored); // a link that did not open fails every later transfer
    {
        std::lock_guard lock(mu_);
        workerLink_ = link;
    }
    int idle = 0;
    while (!stop_) {
        env_.clock->Sleep(env_.timings.cycleMs, &stop_);
        if (stop_)
            break;
        int request = -1;
        {
            std::lock_guard lock(mu_);
            // The lowest raised enum value wins: a firmware update goes first, and a pending data
            // write goes out before a data read.
            auto it = std::find(raised_.begin(), raised_.end(), true);
            if (it != raised_.end())
                request = static_cast<int>(it - raised_.begin());
        }
        if (request >= 0) {
            Serve(static_cast<Request>(request), *link);
            // Skips ++idle, so cycles spent on requests delay the status poll without resetting
            // its count.
            continue;
        }
        bool bootloader;
        {
            std::lock_guard lock(mu_);
            bootloader = bootloader_;
        }
        // With idlePollCycles at 10 the first poll comes in the 11th idle cycle and later ones
        // every 10th, because idle is reset to 0 and then incremented in the same pass.
        if (idle >= env_.timings.idlePollCycles) {
            idle = 0;
            if (!bootloader) {
                bool changed = false;
                if (!PollStatus(*link, &changed))
                    Post(1);
                else if (changed)
                    Post(0);
            }
        }
        ++idle;
    }
    link->Close();
    std::lock_guard lock(mu_);
    workerLink_.reset();
}

// Reads keep their flag raised until the reply is stored, because a caller waits on it. Writes and
// firmware updates clear it first, so a request made during the transfer is not lost.
void TargetCore::Serve(Request r, HidLink& link) {
    const int timeout = env_.timings.readTimeoutMs;
    if (r == kDataRead || r == kKxrRead) {
        {
            std::lock_guard lock(mu_);
            // Tells a caller that times out in WaitServed that its flag now belongs to the worker.
            serving_ = r;
        }
        std::vector<uint8_t> reply;
        bool ok = Transact(link, r == kDataRead ? kCmdData : kCmdKxr, &reply, timeout);
        std::lock_guard lock(mu_);
        if (ok && r == kDataRead)
            std::copy_n(reply.begin() + 1, 29, data_.begin());
        // High byte first: 0x01, 0x2C gives 300.
        if (ok && r == kKxrRead)
            kxrReading_ = reply[1] * 256 + reply[2];
        // Stored under the same lock that drops the flag, so the woken caller reads the state of
        // its own transfer.
        communicationState_ = ok ? 1 : -1;
        raised_[r] = false;
        serving_ = -1;
        served_.notify_all();
        return;
    }
    if (r == kFirmwareUpdate) {
        std::string path;
        bool bootloader;
        {
            std::lock_guard lock(mu_);
            raised_[r] = false;
            path = firmwarePath_;
            bootloader = bootloader_;
        }
        // Runs without mu_, so clients can poll the state meanwhile; stop_ lets Stop cut it short.
        int state = RunMicroFirmwareUpdate(firmware_, path, link, bootloader, env_, &stop_);
        std::lock_guard lock(mu_);
        communicationState_ = state;
        return;
    }
    // Writes: the value is taken as the flag is cleared, so a later change raises it anew.
    std::vector<uint8_t> req;
    {
        std::lock_guard lock(mu_);
        raised_[r] = false;
        uint8_t value = 0;
        switch (r) {
        case kRange:
            // Only the low byte is sent, here and in the cases below: 256 goes out as 0.
            value = static_cast<uint8_t>(range_);
            break;
        case kInternalLoop:
            value = static_cast<uint8_t>(internalLoop_);
            break;
        case k176Mode:
            value = static_cast<uint8_t>(mode176_);
            break;
        case kMicEnable:
            value = static_cast<uint8_t>(micEnable_);
            break;
        case kMicSelect:
            value = static_cast<uint8_t>(micMask_);
            break;
        default:
            break;
        }
        // The block is packed under mu_, so PutData cannot change it halfway.
        if (r == kDataWrite)
            req = BuildWriteRequest(kCmdData, data_.data(), data_.size());
        else
            req = BuildWriteRequest(kWriteCommand[r], &value, r == kAudioReset ? 0 : 1);
    }
    // The write's result does not reach communicationState_, which reflects reads and firmware
    // updates.
    if (!req.empty())
        link.Write(req.data(), req.size());
}

// Calls between two worker cycles collapse into one: after SetRange(1) and SetRange(2) only 2 is
// sent. In boot-loader mode the value is dropped and the result is still 1.
int32_t TargetCore::Queue(Request r, int32_t* field, int32_t value) {
    std::lock_guard lock(mu_);
    if (bootloader_)
        return 1;
    if (field)
        *field = value;
    raised_[r] = true;
    return 1;
}

void TargetCore::GetInfo(uint8_t* version, uint8_t* identity, uint8_t* status) {
    std::lock_guard lock(mu_);
    if (version)
        std::copy(version_.begin(), version_.end(), version);
    if (identity)
        std::copy(identity_.begin(), identity_.end(), identity);
    if (status)
        std::copy(status_.begin(), status_.end(), status);
}

void TargetCore::SetRcvdWnd(const TarvisStatusSink* sink) {
    {
        std::lock_guard lock(mu_);
        if (sink)
            sink_ = *sink;
        else
            sink_.reset();
    }
    Post(0);
}

int32_t TargetCore::SetRange(int32_t value) {
    return Queue(kRange, &range_, value);
}
int32_t TargetCore::EnableInternalLoop(int32_t value) {
    return Queue(kInternalLoop, &internalLoop_, value);
}
int32_t TargetCore::ResetXMOS() {
    return Queue(kAudioReset, nullptr, 0);
}
int32_t TargetCore::Set176Mode(int32_t value) {
    return Queue(k176Mode, &mode176_, value);
}
int32_t TargetCore::EnableMic(int32_t value) {
    return Queue(kMicEnable, &micEnable_, value);
}

int32_t TargetCore::SelectMic(int32_t index) {
    std::lock_guard lock(mu_);
    if (bootloader_)
        return 1;
    // Index and mask change under one lock. The raw index is kept, so after SelectMic(7)
    // GetSelectedMic returns 7 while mask 0 is sent.
    selectedMic_ = index;
    micMask_ = MicMask(index);
    raised_[kMicSelect] = true;
    return 1;
}

int32_t TargetCore::GetSelectedMic() {
    std::lock_guard lock(mu_);
    return selectedMic_;
}

int32_t TargetCore::GetCommunicationState() {
    std::lock_guard lock(mu_);
    return communicationState_;
}

// Waits while a Start or Stop is in progress. Call it without holding mu_, since Stop takes mu_
// inside startMu_.
bool TargetCore::WorkerRunning() {
    std::lock_guard startLock(startMu_);
    return worker_.joinable();
}

bool TargetCore::BootloaderMode() {
    std::lock_guard lock(mu_);
    return bootloader_;
}

int32_t TargetCore::WaitServed(Request r) {
    std::unique_lock lock(mu_);
    raised_[r] = true;
    bool done = served_.wait_for(lock, std::chrono::milliseconds(env_.timings.requestWaitMs),
                                 [&] { return !raised_[r] || stop_; });
    // The wait also ends on stop_, so a flag that is still raised means the request was not served
    // even when done is true.
    if (!done || raised_[r]) {
        // Given up (or stopped): withdraw the request unless the worker is inside it.
        if (serving_ != r)
            raised_[r] = false;
        return 0;
    }
    return communicationState_ == 1 ? 1 : 0;
}

int32_t TargetCore::CheckKXRMic(int32_t* reading) {
    {
        // The lock ends with this block, before WorkerRunning takes startMu_.
        std::lock_guard lock(mu_);
        if (bootloader_)
            return 1;
    }
    if (!WorkerRunning())
        return 0;
    int32_t ok = WaitServed(kKxrRead);
    std::lock_guard lock(mu_);
    if (ok && reading)
        *reading = kxrReading_;
    return ok;
}

int32_t TargetCore::GetData(uint8_t* block) {
    if (!WorkerRunning())
        return 0;
    int32_t ok = WaitServed(kDataRead);
    std::lock_guard lock(mu_);
    if (ok && block)
        std::copy(data_.begin(), data_.end(), block);
    return ok;
}

int32_t TargetCore::PutData(const uint8_t* block) {
    std::lock_guard lock(mu_);
    // A null block sends again what data_ holds, which can be the bytes of the last GetData.
    if (block)
        std::copy_n(block, data_.size(), data_.begin());
    raised_[kDataWrite] = true;
    return 1;
}

int32_t TargetCore::UpdateMicroFirmware(const char* path) {
    if (!path)
        return 0;
    // Opened only to refuse an unreadable path at once; the worker deals with the contents later.
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    std::fclose(f);
    std::lock_guard lock(mu_);
    firmwarePath_ = path;
    // Cleared together with raising the flag, so a client that polls after this call does not take
    // an older result for this update's.
    communicationState_ = 0;
    raised_[kFirmwareUpdate] = true;
    return 1;
}

} // namespace tarvis
