// The test-signal driver: a low-latency driver library with configurable channels, rate, frame
// size and sample type; each input plays a sine or a file; every output is captured; it can
// stall. Parameters ("key=value;..."):
//   inputs, outputs, rate, frames, type (16, 17, 18 or 19), latency (samples, both ways)
//   in<k>=sine:<Hz>:<fraction of full scale> | file:<path of raw little-endian int32 samples>
//   pace=lockstep (default: the next buffer follows the graph's output-ready, or waitms)
//        | realtime (one buffer per frame time) | free (no waiting)
//   waitms (lockstep's longest wait, default 200), postoutput (1: output-ready supported)
// The tests reach the library-wide state through the TestSignal* exports.

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/asio/asio.h"

// Plays the part of an audio device inside one process: a thread fills the input buffers, calls
// the host's buffer switch, paces itself, then records what the host left in the output buffers.
// The host creates a driver, calls CreateBuffers and then Start, since Start refuses to run
// without buffers. Counters, captures, the stall switch and a rate override sit in one
// library-wide object rather than in the driver, so they can be read after a driver is destroyed.
// The exported functions let a test steer and inspect that object from outside the driver
// interface.
#define TS_API extern "C" __attribute__((visibility("default")))

using namespace plat::asio;

namespace {

// Limit for each output channel, 1,048,576 samples or about 21.8 s at 48000 Hz; later samples are
// dropped, while the driver keeps running.
constexpr size_t kMaxCapture = 1u << 20;

// The lock guards rateOverride and captured; the atomics are used without it. A rateOverride of 0
// means that none is set.
struct Shared {
    std::mutex lock;
    std::atomic<int> stalled{0};
    std::atomic<int64_t> buffers{0};
    std::atomic<int> inits{0};
    std::atomic<int> outputReadies{0};
    std::atomic<long> thread{0}; // kernel id of the thread that calls the buffer switches
    double rateOverride = 0.0;
    std::vector<std::vector<double>> captured;
};

Shared& G() {
    static Shared shared;
    return shared;
}

// Largest positive value of the type, used to scale sines. A sine at fraction 1.0 stays within
// plus and minus this value, so the casts in Write cannot overflow; float samples keep their
// fraction.
double FullScale(int32_t type) {
    switch (type) {
    case ASIOSTInt16LSB:
        return 32767.0;
    case ASIOSTInt24LSB:
        return 8388607.0;
    case ASIOSTInt32LSB:
        return 2147483647.0;
    default:
        return 1.0;
    }
}

// A non-empty file takes precedence over the sine. With all defaults the source is silent, which
// is also what a file that cannot be opened gives.
struct Source {
    double hz = 0.0;
    double amplitude = 0.0;
    std::vector<int32_t> file;
};

class TestSignalDriver : public Driver {
public:
    explicit TestSignalDriver(const std::string& p) {
        inputs_ = std::stoi(ParameterValue(p, "inputs", "2"));
        outputs_ = std::stoi(ParameterValue(p, "outputs", "2"));
        rate_ = std::stod(ParameterValue(p, "rate", "48000"));
        frames_ = std::stoi(ParameterValue(p, "frames", "256"));
        type_ = std::stoi(ParameterValue(p, "type", "18"));
        // The default is one buffer, so frames_ has to be parsed before this line.
        latency_ = std::stoi(ParameterValue(p, "latency", std::to_string(frames_)));
        pace_ = ParameterValue(p, "pace", "lockstep");
        waitMs_ = std::stoi(ParameterValue(p, "waitms", "200"));
        postOutput_ = ParameterValue(p, "postoutput", "1") == "1";
        for (int k = 0; k < inputs_; ++k) {
            Source s;
            std::string spec = ParameterValue(p, "in" + std::to_string(k),
                                              "sine:" + std::to_string(1000 * (k + 1)) + ":0.5");
            if (spec.rfind("sine:", 0) == 0) {
                // For "sine:440:0.25" the search finds the colon at index 8, giving 440 Hz and
                // amplitude 0.25. Without a second colon the rest of the text is the frequency and
                // the amplitude is 1.0.
                size_t colon = spec.find(':', 5);
                s.hz = std::stod(spec.substr(5, colon - 5));
                s.amplitude = colon == std::string::npos ? 1.0 : std::stod(spec.substr(colon + 1));
            } else if (spec.rfind("file:", 0) == 0) {
                if (FILE* f = std::fopen(spec.substr(5).c_str(), "rb")) {
                    int32_t v;
                    while (std::fread(&v, 4, 1, f) == 1)
                        s.file.push_back(v);
                    std::fclose(f);
                }
            }
            sources_.push_back(std::move(s));
        }
        // Comes last so that a rate set earlier through SetSampleRate wins over the rate
        // parameter.
        std::lock_guard<std::mutex> guard(G().lock);
        if (G().rateOverride > 0)
            rate_ = G().rateOverride;
    }
    ~TestSignalDriver() override {
        // The thread uses this object's members, so it must be joined before they are destroyed.
        Stop();
        DisposeBuffers();
    }

    AsioError Init(DriverInfo* info) override {
        ++G().inits;
        if (info)
            std::snprintf(info->name, sizeof info->name, "TestSignal");
        return ASE_OK;
    }
    AsioError Exit() override { return ASE_OK; }
    // Minimum, maximum and preferred size are the same, and CreateBuffers refuses any other.
    AsioError GetBufferSize(int32_t* mn, int32_t* mx, int32_t* pref, int32_t* gran) override {
        *mn = *mx = *pref = frames_;
        *gran = 0;
        return ASE_OK;
    }
    AsioError GetSampleRate(double* rate) override {
        *rate = rate_;
        return ASE_OK;
    }
    AsioError SetSampleRate(double rate) override {
        if (rate <= 0)
            return ASE_InvalidMode;
        rate_ = rate;
        // The device keeps its clock when the host closes and opens it again.
        std::lock_guard<std::mutex> guard(G().lock);
        // Applies to drivers created later too, until TestSignalReset puts it back to 0.
        G().rateOverride = rate;
        return ASE_OK;
    }
    AsioError GetChannels(int32_t* in, int32_t* out) override {
        *in = inputs_;
        *out = outputs_;
        return ASE_OK;
    }
    // Channels count from 0 but their names from 1: input channel 0 is "In 1".
    AsioError GetChannelInfo(ChannelInfo* info) override {
        int32_t count = info->isInput ? inputs_ : outputs_;
        if (info->channel < 0 || info->channel >= count)
            return ASE_InvalidParameter;
        info->type = type_;
        info->isActive = 1;
        std::snprintf(info->name, sizeof info->name, "%s %d", info->isInput ? "In" : "Out",
                      info->channel + 1);
        return ASE_OK;
    }
    AsioError GetLatencies(int32_t* in, int32_t* out) override {
        *in = *out = latency_;
        return ASE_OK;
    }
    // Releases the lockstep wait in Run. With postoutput off the flag is never set, so lockstep
    // then waits the full waitms for each buffer unless Stop ends it.
    AsioError OutputReady() override {
        if (!postOutput_)
            return ASE_NotPresent;
        ++G().outputReadies;
        std::lock_guard<std::mutex> guard(readyLock_);
        ready_ = true;
        readyCv_.notify_all();
        return ASE_OK;
    }
    // Drops the previous buffers first, even if the new request is then refused. Each channel gets
    // two zero-filled halves, for example 256 frames of 4 bytes make 1024 bytes a half.
    AsioError CreateBuffers(BufferInfo* infos, int32_t count, int32_t size, const Callbacks* cb) override {
        DisposeBuffers();
        int bytes = SampleBytes(type_);
        if (!infos || count <= 0 || size != frames_ || !cb || bytes == 0)
            return ASE_InvalidMode;
        callbacks_ = *cb;
        for (int32_t i = 0; i < count; ++i) {
            int32_t limit = infos[i].isInput ? inputs_ : outputs_;
            if (infos[i].channelNum < 0 || infos[i].channelNum >= limit)
                return ASE_InvalidParameter;
            for (int h = 0; h < 2; ++h) {
                // Growth of memory_ moves the inner vectors without moving their storage, so
                // pointers already handed out stay valid.
                memory_.emplace_back(static_cast<size_t>(size) * bytes, 0);
                infos[i].buffers[h] = memory_.back().data();
            }
            channels_.push_back(infos[i]);
        }
        std::lock_guard<std::mutex> guard(G().lock);
        // Sized by all outputs, not just the requested ones, because Run indexes it by channel
        // number. Captures of an earlier run end here, not in DisposeBuffers.
        G().captured.assign(static_cast<size_t>(outputs_), {});
        return ASE_OK;
    }
    AsioError DisposeBuffers() override {
        // The thread walks channels_ and writes into memory_, so it must have ended before they
        // are cleared.
        Stop();
        channels_.clear();
        memory_.clear();
        return ASE_OK;
    }
    AsioError Start() override {
        if (channels_.empty() || thread_.joinable())
            return ASE_InvalidMode;
        // Set before the thread exists; otherwise Run could see false and return at once.
        running_ = true;
        thread_ = std::thread(&TestSignalDriver::Run, this);
        return ASE_OK;
    }
    // May be called repeatedly, but not from within the buffer switch, as the thread would then
    // join itself.
    AsioError Stop() override {
        running_ = false;
        {
            // Taking the lock keeps the wake-up from falling between Run's check of running_ and
            // its sleep, which would delay the join by up to waitms.
            std::lock_guard<std::mutex> guard(readyLock_);
            readyCv_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
        return ASE_OK;
    }
    AsioError ControlPanel() override { return ASE_OK; }
    AsioError GetSamplePosition(int64_t* position, int64_t* systemTime) override {
        *position = position_.load();
        *systemTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
        return ASE_OK;
    }

    // Depends only on the channel, n and the current rate, so a test can recompute what was
    // played. Files repeat: with 3 samples, n = 4 gives index 1. At 48000 Hz a 1000 Hz sine of 0.5
    // peaks at n = 12, which for 16 bits is 16383.5, rounded to 16384.
    double InputSample(int channel, int64_t n) const {
        const Source& s = sources_[static_cast<size_t>(channel)];
        if (!s.file.empty())
            return s.file[static_cast<size_t>(n % static_cast<int64_t>(s.file.size()))];
        double x = s.amplitude * std::sin(2.0 * M_PI * s.hz * static_cast<double>(n) / rate_);
        if (type_ == ASIOSTFloat32LSB)
            return static_cast<float>(x);
        return std::nearbyint(x * FullScale(type_));
    }

private:
    void Write(uint8_t* at, double v) const {
        switch (type_) {
        case ASIOSTInt16LSB: {
            auto s = static_cast<int16_t>(v);
            std::memcpy(at, &s, 2);
            break;
        }
        case ASIOSTInt24LSB: {
            // Low byte first: -2 is stored as FE FF FF.
            auto s = static_cast<int32_t>(v);
            at[0] = static_cast<uint8_t>(s);
            at[1] = static_cast<uint8_t>(s >> 8);
            at[2] = static_cast<uint8_t>(s >> 16);
            break;
        }
        case ASIOSTInt32LSB: {
            auto s = static_cast<int32_t>(v);
            std::memcpy(at, &s, 4);
            break;
        }
        default: {
            auto s = static_cast<float>(v);
            std::memcpy(at, &s, 4);
        }
        }
    }
    // Inverse of Write; integer types come back as whole numbers, not scaled to fractions.
    double Read(const uint8_t* at) const {
        switch (type_) {
        case ASIOSTInt16LSB: {
            int16_t s;
            std::memcpy(&s, at, 2);
            return s;
        }
        case ASIOSTInt24LSB:
            // Puts the 24 bits at the top of the word so that the shift back extends the sign: FE
            // FF FF becomes FFFFFE00, then -2.
            return static_cast<int32_t>(static_cast<uint32_t>(at[0]) << 8 |
                                        static_cast<uint32_t>(at[1]) << 16 |
                                        static_cast<uint32_t>(at[2]) << 24) >>
                   8;
        case ASIOSTInt32LSB: {
            int32_t s;
            std::memcpy(&s, at, 4);
            return s;
        }
        default: {
            float s;
            std::memcpy(&s, at, 4);
            return s;
        }
        }
    }

    void Run() {
        G().thread.store(syscall(SYS_gettid));
        int bytes = SampleBytes(type_);
        long half = 0;
        auto next = std::chrono::steady_clock::now();
        while (running_) {
            // Position and half stand still during a stall, so the signal resumes without a gap.
            // The loop still checks running_, so Stop works meanwhile.
            if (G().stalled.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            int64_t start = position_.load();
            for (const BufferInfo& b : channels_) {
                if (!b.isInput)
                    continue;
                auto* at = static_cast<uint8_t*>(b.buffers[half]);
                for (int32_t k = 0; k < frames_; ++k)
                    Write(at + k * bytes, InputSample(b.channelNum, start + k));
            }
            {
                std::lock_guard<std::mutex> guard(readyLock_);
                // Cleared before the callback, because the host may call OutputReady from inside
                // it and that signal must not be lost.
                ready_ = false;
            }
            ++G().buffers;
            if (callbacks_.bufferSwitch)
                callbacks_.bufferSwitch(half, 1);
            if (pace_ == "lockstep") {
                std::unique_lock<std::mutex> guard(readyLock_);
                readyCv_.wait_for(guard, std::chrono::milliseconds(waitMs_),
                                  [&] { return ready_ || !running_; });
            } else if (pace_ == "realtime") {
                // Steps from the previous deadline, not from now, so delays do not add up; 256
                // frames at 48000 Hz give 5333 microseconds.
                next += std::chrono::microseconds(static_cast<int64_t>(1e6 * frames_ / rate_));
                std::this_thread::sleep_until(next);
            }
            {
                // Reads the half after the pacing wait, so lockstep also captures output that the
                // host finishes on another thread before it calls OutputReady.
                std::lock_guard<std::mutex> guard(G().lock);
                for (const BufferInfo& b : channels_) {
                    if (b.isInput)
                        continue;
                    auto& cap = G().captured[static_cast<size_t>(b.channelNum)];
                    const auto* at = static_cast<const uint8_t*>(b.buffers[half]);
                    for (int32_t k = 0; k < frames_ && cap.size() < kMaxCapture; ++k)
                        cap.push_back(Read(at + k * bytes));
                }
            }
            position_ += frames_;
            half ^= 1;
        }
    }

    int32_t inputs_, outputs_, frames_, type_, latency_, waitMs_;
    double rate_;
    bool postOutput_;
    std::string pace_;
    std::vector<Source> sources_;
    std::vector<BufferInfo> channels_;
    std::vector<std::vector<uint8_t>> memory_;
    Callbacks callbacks_{};
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<int64_t> position_{0};
    std::mutex readyLock_;
    std::condition_variable readyCv_;
    bool ready_ = false;
};

// The driver created last, which TestSignalInputSample asks.
TestSignalDriver* g_last = nullptr;

} // namespace

// Null parameters select the defaults. The caller owns the driver and gives it back through
// DestroyAsioDriver.
TS_API Driver* CreateAsioDriver(const char* parameters) {
    auto* d = new TestSignalDriver(parameters ? parameters : "");
    g_last = d;
    return d;
}

TS_API void DestroyAsioDriver(Driver* driver) {
    // Destroying an older driver leaves the newer one reachable.
    if (driver == g_last)
        g_last = nullptr;
    delete driver;
}

// Takes effect before the next buffer; one already under way is completed.
TS_API void TestSignalStall(int on) {
    G().stalled.store(on);
}
TS_API int64_t TestSignalBuffers() {
    return G().buffers.load();
}
TS_API int TestSignalInits() {
    return G().inits.load();
}
TS_API int TestSignalOutputReadies() {
    return G().outputReadies.load();
}
// Is 0 until a driver first runs, and keeps the last thread's id after Stop and TestSignalReset.
TS_API long TestSignalThread() {
    return G().thread.load();
}
// Sample n of input channel as the driver wrote it (the integer value for integer types).
TS_API double TestSignalInputSample(int channel, int64_t n) {
    // The channel must be a valid input index; it is not checked here.
    return g_last ? g_last->InputSample(channel, n) : 0.0;
}
// Copies up to max captured samples of an output channel; returns how many there are.
TS_API size_t TestSignalCaptured(int channel, double* out, size_t max) {
    std::lock_guard<std::mutex> guard(G().lock);
    if (channel < 0 || static_cast<size_t>(channel) >= G().captured.size())
        return 0;
    const auto& cap = G().captured[static_cast<size_t>(channel)];
    // A null out just asks for the count. With 1024 samples captured and max 256, 256 are copied
    // and 1024 is returned.
    if (out)
        std::memcpy(out, cap.data(), sizeof(double) * std::min(max, cap.size()));
    return cap.size();
}
TS_API void TestSignalReset() {
    std::lock_guard<std::mutex> guard(G().lock);
    G().stalled = 0;
    G().buffers = 0;
    G().inits = 0;
    G().outputReadies = 0;
    G().rateOverride = 0.0;
    // Removes the per-channel lists as well; CreateBuffers sets them up again for the next run.
    G().captured.clear();
}
