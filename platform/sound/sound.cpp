/*
 * Plays and records interleaved 16-bit sound through ring buffers that the caller reads or writes
 * in place. The Sound\Backend setting picks ALSA or simulated devices each time devices are listed
 * or created. A device makes a buffer split into equal segments; once started, a thread walks the
 * segments in a circle and, after one is done, sets the events whose positions lie in it, which
 * tells the caller where it may work next. An ALSA ring has its own thread, paced by the blocking
 * device. Fake rings share one pacing thread and one state behind one lock, which also keeps what
 * was rendered.
 */
#include "platform/sound/sound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "base/settings.h"
#include "base/utf16.h"

namespace plat::sound {

namespace {

// ALSA keeps the configuration it parsed for the life of the process. The audio module that
// links this code is unloaded by the engine before the program ends; it frees that cache as it
// goes, so nothing of ALSA outlives the code that used it.
__attribute__((destructor)) void FreeAlsaConfiguration() {
    snd_config_update_free_global();
}

// An empty value counts as missing: the zeroed buffer reads as an empty string if nothing is put
// in it, so a setting cannot be blanked to override its fallback.
std::string Setting(const char* name, const char* fallback) {
    std::u16string wide = Utf8ToUtf16(name);
    char16_t buffer[512] = {};
    GetRegistryString(wide.c_str(), buffer, 512);
    std::string value = Utf16ToUtf8(buffer);
    return value.empty() ? fallback : value;
}

// The empty fallback passed to Setting tells a missing value from a present one. Parsing stops at
// the first character that is no digit, so "48000 Hz" gives 48000, while "fast" or a number too
// large for an int throws and gives the fallback.
int SettingInt(const char* name, int fallback) {
    std::string v = Setting(name, "");
    if (v.empty())
        return fallback;
    try {
        return std::stoi(v);
    } catch (...) {
        return fallback;
    }
}

// ALSA reports every probe it makes (a missing card, an unknown plugin) on stderr. A machine
// without sound is a normal place to run the program, so the library stays quiet and a
// device the user chose says once that it cannot open.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The handler is one for the whole process, so setting it once is enough. Create and Enumerate
// call this before they ask ALSA for anything, or the first probe would already print.
void SilenceAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsa); });
}

void ReportUnopenable(const std::string& name, bool capture, int err) {
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(lock);
    // The direction is part of the key, so "default" can be reported once for capture
    // ("c:default") and once for render ("r:default"). Later failures of the same pair stay
    // silent.
    if (!told.insert((capture ? "c:" : "r:") + name).second)
        return;
    std::fprintf(stderr, "Sound: the %s device \"%s\" cannot open (%s)\n", capture ? "capture" : "render",
                 name.c_str(), snd_strerror(err));
}

bool UseFake() {
    return Setting("Sound\\Backend", "alsa") == "fake";
}

// A stable GUID for a device name: 128 bits of two FNV-1a hashes, never all zero.
Guid GuidOf(const std::string& name) {
    // The result depends on the name alone, so a GUID stored by the caller still finds its device
    // in a later run. Changing a constant here changes the GUID of nearly every device and breaks
    // such stored choices.
    Guid g{};
    uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull ^ 0x5bd1e995;
    for (unsigned char c : name) {
        h1 = (h1 ^ c) * 1099511628211ull;
        h2 = (h2 ^ c) * 1469598103934665603ull;
    }
    std::memcpy(g.bytes, &h1, 8);
    std::memcpy(g.bytes + 8, &h2, 8);
    // A zero GUID means the default device in AlsaNameOf and Create, so a real name must never
    // hash to one.
    g.bytes[0] |= 1;
    return g;
}

// Nothing is locked: this only works out where a range lies in the ring, in up to two pieces. With
// 1000 bytes, offset 800 and length 300, the first piece is 200 bytes at 800 and the second 100
// bytes at the start. p2 and n2 may be null; the caller then learns from n1 alone how much it got.
LockResult LockRegions(std::vector<uint8_t>& memory, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1,
                       void** p2, uint32_t* n2) {
    size_t size = memory.size();
    // As the length is at most the ring's size, the wrapped piece ends at or before offset and the
    // two pieces never overlap.
    if (offset >= size || bytes > size || !p1 || !n1)
        return LockResult::Failed;
    uint32_t first = static_cast<uint32_t>(std::min<size_t>(bytes, size - offset));
    *p1 = memory.data() + offset;
    *n1 = first;
    if (p2)
        *p2 = first < bytes ? memory.data() : nullptr;
    if (n2)
        *n2 = bytes - first;
    return LockResult::Ok;
}

// How a buffer's segments reach the device.
class Port {
public:
    // RingBuffer destroys its port through this type, and AlsaPort closes the device in its
    // destructor.
    virtual ~Port() = default;
    // Moves one segment of interleaved frames; false when the device failed.
    virtual bool Transfer(uint8_t* data, uint32_t frames) = 0;
    // Called from the stopping thread while Transfer may be blocked on the buffer's own thread; a
    // port that can block must make Transfer return, or Stop waits in its join.
    virtual void Halt() {}
};

// A ring that a thread of its own moves through a Port, segment by segment. The port's blocking
// transfers set the pace; there is no timer here.
class RingBuffer : public Buffer {
public:
    // Zero segments become one, since Run divides by the count.
    RingBuffer(uint32_t bytes, uint32_t segments, uint32_t frameBytes, std::unique_ptr<Port> port)
        : memory_(bytes, 0), segments_(segments ? segments : 1), frameBytes_(frameBytes),
          port_(std::move(port)) {}
    // The thread uses the memory, the port and the events, so it must be joined before any member
    // goes away.
    ~RingBuffer() override { Stop(); }

    bool SetNotificationPositions(const std::vector<uint32_t>& positions,
                                  const std::vector<Event*>& events) override {
        // Run reads both lists without a lock, so they may change only while the thread is not
        // running. All positions are checked before either list is replaced, so a refused call
        // leaves the old ones in force.
        if (positions.size() != events.size() || running_)
            return false;
        for (uint32_t p : positions)
            if (p >= memory_.size())
                return false;
        positions_ = positions;
        events_ = events;
        return true;
    }
    LockResult Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                    uint32_t* n2) override {
        return LockRegions(memory_, offset, bytes, p1, n1, p2, n2);
    }
    bool Start() override {
        if (running_)
            return true;
        // Set before the thread exists: Run tests it first and would otherwise return at once.
        running_ = true;
        thread_ = std::thread(&RingBuffer::Run, this);
        return true;
    }
    void Stop() override {
        if (!running_)
            return;
        // Cleared before Halt: a halted transfer fails, and Run must then find the flag down and
        // leave its loop rather than go on to another segment.
        running_ = false;
        port_->Halt();
        if (thread_.joinable())
            thread_.join();
    }

private:
    void Run() {
        // Rounded down: bytes left over after the last whole segment are never transferred, and a
        // position among them never sets its event.
        uint32_t segmentBytes = static_cast<uint32_t>(memory_.size() / segments_);
        uint32_t frames = frameBytes_ ? segmentBytes / frameBytes_ : 0;
        for (uint32_t s = 0; running_; s = (s + 1) % segments_) {
            uint32_t begin = s * segmentBytes, end = begin + segmentBytes;
            // A failed segment is skipped without setting its events. The short sleep keeps a dead
            // device from turning the loop into a busy one.
            if (!port_->Transfer(memory_.data() + begin, frames)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            // The events come after the transfer, when the segment may be refilled (render) or
            // holds new sound (capture). With 1000-byte segments, position 1999 belongs to segment
            // 1, and position 2000 to segment 2.
            for (size_t k = 0; k < positions_.size(); ++k)
                if (positions_[k] >= begin && positions_[k] < end)
                    events_[k]->Set();
        }
    }

    std::vector<uint8_t> memory_;
    uint32_t segments_, frameBytes_;
    std::unique_ptr<Port> port_;
    std::vector<uint32_t> positions_;
    std::vector<Event*> events_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// ---- fake devices ----

// All running fake buffers advance together, one segment per step, on one pacing thread:
// render buffers first, then capture buffers, and each step waits until the events it set
// were taken, so that the streamer's two threads see the devices in a fixed order.
class FakeRing : public Buffer {
public:
    // A new ring is idle; Start enters it in the shared list of running rings.
    FakeRing(bool capture, WaveFormat f, uint32_t bytes, uint32_t segments)
        : capture(capture), format(f), memory(bytes, 0), segments(segments) {}
    // Takes the ring out of the running list, so that the pacing thread never steps a destroyed
    // one.
    ~FakeRing() override { Stop(); }

    bool SetNotificationPositions(const std::vector<uint32_t>& at,
                                  const std::vector<Event*>& events) override;
    LockResult Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                    uint32_t* n2) override {
        return LockRegions(memory, offset, bytes, p1, n1, p2, n2);
    }
    bool Start() override;
    void Stop() override;

    // One segment: played (kept) or captured (the known signal); returns the events it set.
    void Step(std::vector<Event*>* set);

    // Other than in RingBuffer, the members are open because Pace reads them. Once the ring runs,
    // segment and position move only in Step, under the shared lock.
    const bool capture;
    const WaveFormat format;
    std::vector<uint8_t> memory;
    const uint32_t segments;
    uint32_t segment = 0;
    // Counts frames since the ring was made and does not wrap with the segments, so the captured
    // signal runs on smoothly across the ring's end.
    uint64_t position = 0;
    std::vector<uint32_t> positions;
    std::vector<Event*> events;
};

// The lock guards all fields but enumerations, which is atomic because Enumerate counts without
// taking it. While pacing is true, running holds at least one ring.
struct FakeState {
    std::mutex lock;
    std::vector<int16_t> rendered;
    std::vector<FakeRing*> running;
    std::thread pacer;
    bool pacing = false;
    int stopping = 0; // buffers being stopped: their streams no longer take events
    std::atomic<size_t> enumerations{0};
};
// Built on first use, so it does not depend on the order in which static objects are set up.
FakeState& Fake() {
    static FakeState state;
    return state;
}
// Counted in samples, not frames: 4194304 samples are about 43 seconds of stereo at 48000 Hz.
constexpr size_t kMaxRendered = 1u << 22;

// Runs until Stop clears pacing. The speed is read once, so a changed setting counts from the next
// time the pacer starts.
void Pace() {
    FakeState& f = Fake();
    int speed = std::max(1, SettingInt("Sound\\FakeSpeed", 1));
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        uint32_t frames = 0, rate = 48000;
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<Event*> set;
            {
                // Held only while the rings step. The waits below run without it, so that Start,
                // Stop and the streamer's calls can get in.
                std::lock_guard<std::mutex> guard(f.lock);
                if (!f.pacing)
                    return;
                for (FakeRing* b : f.running) {
                    if (b->capture != (pass == 1))
                        continue;
                    b->Step(&set);
                    frames = static_cast<uint32_t>(b->memory.size() / b->segments / (2 * b->format.channels));
                    rate = b->format.rate;
                }
            }
            // The streamer's threads take their events before the devices move on.
            // A stream that is stopping takes nothing any more: the wait is bounded.
            auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            // An event counts as taken once it is no longer set. The one-second limit covers the
            // whole set, not one event. The break leaves only this event's wait; the next pass
            // then sees a cleared pacing flag and returns.
            for (Event* e : set) {
                while (e->IsSet() && std::chrono::steady_clock::now() < limit) {
                    {
                        std::lock_guard<std::mutex> guard(f.lock);
                        if (!f.pacing || f.stopping)
                            break;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            }
        }
        // 480 frames at 48000 Hz last 10000 microseconds, or 1000 at speed 10. Adding to next, not
        // to the present time, keeps small delays from piling up.
        next += std::chrono::microseconds(static_cast<int64_t>(1e6 * frames / rate / speed));
        auto now = std::chrono::steady_clock::now();
        // After a long wait the lost time is dropped; otherwise the rings would race through many
        // steps to catch up.
        if (next < now)
            next = now;
        std::this_thread::sleep_until(next);
    }
}

bool FakeRing::SetNotificationPositions(const std::vector<uint32_t>& at, const std::vector<Event*>& set) {
    if (at.size() != set.size())
        return false;
    for (uint32_t p : at)
        if (p >= memory.size())
            return false;
    // The pacer walks both lists in Step under this lock, so here they may be replaced even while
    // the ring runs.
    std::lock_guard<std::mutex> guard(Fake().lock);
    positions = at;
    events = set;
    return true;
}

bool FakeRing::Start() {
    FakeState& f = Fake();
    std::thread old;
    {
        std::lock_guard<std::mutex> guard(f.lock);
        // A second entry in the list would step the ring twice in a round.
        for (FakeRing* b : f.running)
            if (b == this)
                return true;
        f.running.push_back(this);
        // A start ends the time in which the pacer waits for nobody, so the fixed order holds
        // again.
        f.stopping = 0;
        if (f.pacing)
            return true;
        f.pacing = true;
        // Assigning over a thread that is still joinable would end the process, so any earlier one
        // is moved out first and joined after the lock is released.
        old = std::move(f.pacer);
        f.pacer = std::thread(&Pace);
    }
    if (old.joinable())
        old.join();
    return true;
}

// The ring leaves the list at once. Only the last one to stop ends the pacer as well; a ring that
// is not running is left alone.
void FakeRing::Stop() {
    FakeState& f = Fake();
    std::thread pacer;
    {
        std::lock_guard<std::mutex> guard(f.lock);
        auto it = std::find(f.running.begin(), f.running.end(), this);
        if (it == f.running.end())
            return;
        f.running.erase(it);
        if (!f.running.empty()) {
            // Its partner stops next; until then the pacer waits for nobody.
            f.stopping = 1;
            return;
        }
        f.pacing = false;
        f.stopping = 0;
        // Moved out so the join happens without the lock: the pacer needs it once more to see that
        // pacing is off, and joining under it would deadlock.
        pacer = std::move(f.pacer);
    }
    if (pacer.joinable())
        pacer.join();
}

// Pace calls this with the shared lock held, which also covers the rendered samples. Two channels
// and 1920 bytes per segment make 480 frames.
void FakeRing::Step(std::vector<Event*>* set) {
    uint32_t bytes = static_cast<uint32_t>(memory.size() / segments);
    uint32_t begin = segment * bytes, end = begin + bytes;
    uint32_t channels = format.channels;
    uint32_t frames = bytes / (2 * channels);
    auto* s = reinterpret_cast<int16_t*>(memory.data() + begin);
    if (capture) {
        for (uint32_t k = 0; k < frames; ++k)
            for (uint32_t c = 0; c < channels; ++c)
                s[k * channels + c] = fake::CaptureSample(c, position + k);
    } else if (Fake().rendered.size() + size_t{frames} * channels <= kMaxRendered) {
        // A segment that would pass the limit is left out whole, never cut; the ring itself moves
        // on as usual.
        Fake().rendered.insert(Fake().rendered.end(), s, s + size_t{frames} * channels);
    }
    position += frames;
    for (size_t k = 0; k < positions.size(); ++k) {
        if (positions[k] >= begin && positions[k] < end) {
            events[k]->Set();
            // Handed back to Pace, which waits for these events once it has released the lock.
            set->push_back(events[k]);
        }
    }
    segment = (segment + 1) % segments;
}

class FakeDevice : public Device {
public:
    explicit FakeDevice(bool capture) : capture_(capture) {}
    bool GetCaps(Caps* caps) override {
        caps->maxSecondaryRate = static_cast<uint32_t>(SettingInt("Sound\\FakeMaxRate", 48000));
        return true;
    }
    std::unique_ptr<Buffer> CreateBuffer(const WaveFormat& f, uint32_t bytes, uint32_t segments) override {
        // Zero channels, rate or segments would end up as divisors in Step or Pace.
        if (f.channels == 0 || f.rate == 0 || bytes == 0 || segments == 0)
            return nullptr;
        return std::make_unique<FakeRing>(capture_, f, bytes, segments);
    }

private:
    bool capture_;
};

// ---- ALSA ----

class AlsaPort : public Port {
public:
    ~AlsaPort() override {
        if (pcm_)
            snd_pcm_close(pcm_);
    }
    // chosen: the user named this device, so a failure to open it is worth a line.
    bool Open(const std::string& name, bool capture, bool chosen, const WaveFormat& f, uint32_t periodFrames,
              uint32_t periods) {
        // Opened in blocking mode (the 0), which is what paces RingBuffer's thread. On a later
        // failure the handle stays set and the destructor closes it.
        capture_ = capture;
        channels_ = f.channels;
        if (int err = snd_pcm_open(&pcm_, name.c_str(),
                                   capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, 0);
            err < 0) {
            pcm_ = nullptr;
            if (chosen)
                ReportUnopenable(name, capture, err);
            return false;
        }
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        snd_pcm_uframes_t period = periodFrames, buffer = snd_pcm_uframes_t{periodFrames} * periods;
        unsigned rate = f.rate;
        int dir = 0;
        // The "near" calls let the device settle for the closest rate, period and buffer it has;
        // access, sample format and channel count must match exactly or opening fails.
        if (snd_pcm_hw_params_any(pcm_, hw) < 0 ||
            snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
            snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
            snd_pcm_hw_params_set_channels(pcm_, hw, f.channels) < 0 ||
            snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, &dir) < 0 ||
            snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, &dir) < 0 ||
            snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer) < 0 || snd_pcm_hw_params(pcm_, hw) < 0)
            return false;
        return snd_pcm_prepare(pcm_) >= 0;
    }
    // ALSA may move fewer frames than asked, so the loop goes on from where it stopped until the
    // segment is complete.
    bool Transfer(uint8_t* data, uint32_t frames) override {
        uint32_t done = 0;
        while (done < frames) {
            snd_pcm_sframes_t n = capture_ ? snd_pcm_readi(pcm_, data + done * FrameBytes(), frames - done)
                                           : snd_pcm_writei(pcm_, data + done * FrameBytes(), frames - done);
            if (n == -EAGAIN)
                continue;
            if (n < 0) {
                // Recovering brings a stream back after an underrun or overrun, and the rest of
                // the segment is tried again. After Halt that would revive the stream being
                // stopped, so the error ends the transfer.
                if (halted_ || snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0)
                    return false;
                continue;
            }
            done += static_cast<uint32_t>(n);
        }
        return true;
    }
    void Halt() override {
        // Set before the drop, because the drop is what makes a waiting transfer fail, and
        // Transfer must already see the flag by then.
        halted_ = true;
        if (pcm_)
            snd_pcm_drop(pcm_);
    }

private:
    size_t FrameBytes() const { return 2 * size_t{channels_}; }

    uint32_t channels_ = 0;
    snd_pcm_t* pcm_ = nullptr;
    bool capture_ = false;
    std::atomic<bool> halted_{false};
};

// No GUID, or a zero one, gives the device from the settings, or "default". A GUID cannot be
// turned back into a name, so every listed name is hashed and compared. Empty means no match, and
// Create then makes no device.
std::string AlsaNameOf(const Guid* guid, bool capture) {
    std::string fallback = Setting(capture ? "Sound\\CaptureDevice" : "Sound\\RenderDevice", "default");
    if (!guid || guid->IsZero())
        return fallback;
    std::string found;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return "";
    for (void** h = hints; *h && found.empty(); ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        if (name && std::memcmp(GuidOf(name).bytes, guid->bytes, 16) == 0)
            found = name;
        free(name);
    }
    snd_device_name_free_hint(hints);
    return found;
}

class AlsaDevice : public Device {
public:
    AlsaDevice(std::string name, bool capture, bool chosen)
        : name_(std::move(name)), capture_(capture), chosen_(chosen) {}
    // Opens the device just to ask for its highest rate and closes it again. Non-blocking, so a
    // device in use elsewhere gives an error at once instead of a wait.
    bool GetCaps(Caps* caps) override {
        snd_pcm_t* pcm = nullptr;
        if (int err =
                snd_pcm_open(&pcm, name_.c_str(), capture_ ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                             SND_PCM_NONBLOCK);
            err < 0) {
            if (chosen_)
                ReportUnopenable(name_, capture_, err);
            return false;
        }
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        unsigned rate = 0;
        int dir = 0;
        bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 && snd_pcm_hw_params_get_rate_max(hw, &rate, &dir) >= 0;
        snd_pcm_close(pcm);
        caps->maxSecondaryRate = rate;
        return ok;
    }
    std::unique_ptr<Buffer> CreateBuffer(const WaveFormat& f, uint32_t bytes, uint32_t segments) override {
        if (f.channels == 0 || f.rate == 0 || bytes == 0 || segments == 0)
            return nullptr;
        auto port = std::make_unique<AlsaPort>();
        // One segment is one ALSA period: 7680 bytes in 4 segments of stereo give periods of 480
        // frames and a device buffer of 1920.
        uint32_t frames = bytes / segments / (2 * f.channels);
        if (!port->Open(name_, capture_, chosen_, f, frames, segments))
            return nullptr;
        return std::make_unique<RingBuffer>(bytes, segments, 2 * f.channels, std::move(port));
    }

private:
    std::string name_;
    bool capture_;
    bool chosen_;
};

void Enumerate(bool capture, EnumerateCallback callback, void* context) {
    if (!callback)
        return;
    Fake().enumerations.fetch_add(1, std::memory_order_relaxed);
    // The default device comes first, with a null GUID, which Create accepts as such. A callback
    // that returns false here ends the listing before any real device is looked up.
    if (!callback(nullptr, capture ? "Primary Sound Capture Driver" : "Primary Sound Driver", context))
        return;
    if (UseFake()) {
        std::string name = capture ? "Fake Ring Capture" : "Fake Ring Render";
        Guid g = GuidOf(name);
        callback(&g, name.c_str(), context);
        return;
    }
    SilenceAlsa();
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return;
    bool more = true;
    for (void** h = hints; *h && more; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* desc = snd_device_name_get_hint(*h, "DESC");
        char* io = snd_device_name_get_hint(*h, "IOID");
        // ALSA leaves out the direction when a device does both, so such a device appears in both
        // lists.
        bool fits = !io || std::strcmp(io, capture ? "Input" : "Output") == 0;
        if (name && fits) {
            std::string text = desc ? desc : name;
            for (char& c : text)
                if (c == '\n')
                    c = ' ';
            // The callback gets pointers to locals; the GUID and the text are valid only during
            // the call.
            Guid g = GuidOf(name);
            more = callback(&g, text.c_str(), context);
        }
        // The hint strings are the caller's to free; a missing one is null, which free accepts.
        free(name);
        free(desc);
        free(io);
    }
    snd_device_name_free_hint(hints);
}

std::unique_ptr<Device> Create(const Guid* guid, bool capture) {
    if (UseFake()) {
        // The fake GUIDs differ by direction, so the capture device's GUID does not open a render
        // device.
        if (guid && !guid->IsZero() &&
            std::memcmp(guid->bytes, GuidOf(capture ? "Fake Ring Capture" : "Fake Ring Render").bytes, 16) !=
                0)
            return nullptr;
        return std::make_unique<FakeDevice>(capture);
    }
    SilenceAlsa();
    std::string name = AlsaNameOf(guid, capture);
    if (name.empty())
        return nullptr;
    // A device picked from the list, or named in the settings, is the user's choice; the
    // default device on a machine without sound is not.
    const bool chosen = (guid && !guid->IsZero()) ||
                        !Setting(capture ? "Sound\\CaptureDevice" : "Sound\\RenderDevice", "").empty();
    return std::make_unique<AlsaDevice>(name, capture, chosen);
}

} // namespace

void EnumerateRenderDevices(EnumerateCallback callback, void* context) {
    Enumerate(false, callback, context);
}
void EnumerateCaptureDevices(EnumerateCallback callback, void* context) {
    Enumerate(true, callback, context);
}
std::unique_ptr<Device> CreateRenderDevice(const Guid* guid) {
    return Create(guid, false);
}
std::unique_ptr<Device> CreateCaptureDevice(const Guid* guid) {
    return Create(guid, true);
}

namespace fake {

// A sawtooth a test can work out for any frame. Channel 0 starts at -30000, then -29963; channel 1
// starts at -25000. The values stay within -30000 to 29999, so they fit 16 bits, and a channel
// repeats after 60000 frames.
int16_t CaptureSample(uint32_t channel, uint64_t n) {
    return static_cast<int16_t>(static_cast<int32_t>((n * 37 + channel * 5000) % 60000) - 30000);
}

// Returns a copy made under the lock, since the pacer may be appending meanwhile.
std::vector<int16_t> Rendered() {
    std::lock_guard<std::mutex> guard(Fake().lock);
    return Fake().rendered;
}

size_t Enumerations() {
    return Fake().enumerations.load(std::memory_order_relaxed);
}

// Clears only what was gathered. Running rings go on, and their capture signal continues from its
// present position.
void Reset() {
    std::lock_guard<std::mutex> guard(Fake().lock);
    Fake().rendered.clear();
    Fake().enumerations.store(0, std::memory_order_relaxed);
}

} // namespace fake

} // namespace plat::sound
