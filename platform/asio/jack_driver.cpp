// The JACK client driver: one JACK client with an input port per capture channel and an output
// port per playback channel. JACK's float period buffers are converted into the driver's own
// int32 half buffers; each process cycle is one buffer switch. Parameters ("key=value;..."):
//   inputs, outputs (ports, default 2 each), client (client name), server (server name; the
//   JACK default otherwise), connect (1: connect the ports to the first physical ports),
//   waitms (how long a cycle waits for the host's late output, default 500)
//
// Each cycle plays the half the host was handed one cycle earlier, so the host has a whole
// period to fill it on any thread: the driver adds one period of latency, always the same. A
// cycle that waited for the host within itself would save that period but make the JACK graph
// late whenever the host's thread is scheduled late, and JACK then runs the next cycle without
// this client: periods are lost or repeated. A host that calls OutputReady after every period it
// completed is also waited for when it is more than a period late, at most waitms, before its
// half is played as it stands; the wait starts with its first call while streaming, so that a
// host that never calls it is never waited for.
//
// The driver runs libjack's process thread itself and hands the host its switch only after it
// has signalled the clients after it: the switch only fills a half played next cycle, and what
// the host does in it (locks, waking its own threads, which on a loaded machine preempt the
// thread that woke them) then no longer delays the JACK graph.
//
// Deactivating the client makes libjack cancel its process thread asynchronously, wherever it
// is: a cycle therefore runs with cancellation held off, so that the host's callback is never
// ended while it holds a lock, and a stopping driver hands the host no further cycles.

#include <jack/jack.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/asio/asio.h"

#define JACK_DRIVER_API extern "C" __attribute__((visibility("default")))

using namespace plat::asio;

namespace {

// JACK's full scale to the driver's, rounded to nearest even as lrint does, saturated, NaN to 0.
// Adding and taking away 1.5 * 2^52 rounds a double of this range to an integer in the current
// (nearest) mode without a call per sample, so that the loop vectorises.
void ToInt32(const float* src, int32_t* dst, jack_nframes_t n) {
    constexpr double kRound = 6755399441055744.0;
    for (jack_nframes_t k = 0; k < n; ++k) {
        double v = static_cast<double>(src[k]) * 2147483648.0;
        v = v != v ? 0.0 : std::min(std::max(v, -2147483648.0), 2147483647.0);
        dst[k] = static_cast<int32_t>((v + kRound) - kRound);
    }
}

// The driver's full scale to JACK's: a power of two apart, so scaling in float is exact and
// rounds as the double path would.
void ToFloat(const int32_t* src, float* dst, jack_nframes_t n) {
    constexpr float kScale = 1.0f / 2147483648.0f;
    for (jack_nframes_t k = 0; k < n; ++k)
        dst[k] = static_cast<float>(src[k]) * kScale;
}

class JackDriver : public Driver {
public:
    explicit JackDriver(const std::string& p)
        : inputs_(std::stoi(ParameterValue(p, "inputs", "2"))),
          outputs_(std::stoi(ParameterValue(p, "outputs", "2"))),
          clientName_(ParameterValue(p, "client", "QuentaHD")), serverName_(ParameterValue(p, "server")),
          connect_(ParameterValue(p, "connect", "0") == "1"),
          waitMs_(std::max(1, std::stoi(ParameterValue(p, "waitms", "500")))) {}
    ~JackDriver() override { Exit(); }

    AsioError Init(DriverInfo* info) override {
        if (client_)
            return ASE_OK;
        jack_status_t status;
        int options = JackNoStartServer | (serverName_.empty() ? 0 : JackServerName);
        client_ = serverName_.empty()
                      ? jack_client_open(clientName_.c_str(), static_cast<jack_options_t>(options), &status)
                      : jack_client_open(clientName_.c_str(), static_cast<jack_options_t>(options), &status,
                                         serverName_.c_str());
        if (!client_) {
            if (info)
                std::snprintf(info->errorMessage, sizeof info->errorMessage, "no JACK server");
            return ASE_NotPresent;
        }
        for (int k = 0; k < inputs_; ++k) {
            std::string name = "in_" + std::to_string(k + 1);
            inPorts_.push_back(
                jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        }
        for (int k = 0; k < outputs_; ++k) {
            std::string name = "out_" + std::to_string(k + 1);
            outPorts_.push_back(
                jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        }
        jack_set_process_thread(client_, &JackDriver::ProcessThread, this);
        jack_set_buffer_size_callback(client_, &JackDriver::BufferSizeChanged, this);
        jack_set_latency_callback(client_, &JackDriver::LatencyChanged, this);
        if (info)
            std::snprintf(info->name, sizeof info->name, "JACK");
        return ASE_OK;
    }
    AsioError Exit() override {
        if (!client_)
            return ASE_OK;
        Stop();
        jack_client_close(client_);
        client_ = nullptr;
        inPorts_.clear();
        outPorts_.clear();
        return ASE_OK;
    }
    AsioError GetBufferSize(int32_t* mn, int32_t* mx, int32_t* pref, int32_t* gran) override {
        if (!client_)
            return ASE_NotPresent;
        *mn = *mx = *pref = static_cast<int32_t>(jack_get_buffer_size(client_));
        *gran = 0;
        return ASE_OK;
    }
    AsioError GetSampleRate(double* rate) override {
        if (!client_)
            return ASE_NotPresent;
        *rate = jack_get_sample_rate(client_);
        return ASE_OK;
    }
    // The server owns the clock: only its own rate is accepted.
    AsioError SetSampleRate(double rate) override {
        if (!client_)
            return ASE_NotPresent;
        return rate == static_cast<double>(jack_get_sample_rate(client_)) ? ASE_OK : ASE_NoClock;
    }
    AsioError GetChannels(int32_t* in, int32_t* out) override {
        *in = inputs_;
        *out = outputs_;
        return client_ ? ASE_OK : ASE_NotPresent;
    }
    AsioError GetChannelInfo(ChannelInfo* info) override {
        int32_t count = info->isInput ? inputs_ : outputs_;
        if (!client_ || info->channel < 0 || info->channel >= count)
            return ASE_InvalidParameter;
        info->type = ASIOSTInt32LSB;
        info->isActive = 1;
        std::snprintf(info->name, sizeof info->name, "%s %d", info->isInput ? "in" : "out",
                      info->channel + 1);
        return ASE_OK;
    }
    // JACK's port latencies already count the server's own periods (a capture port's data is a
    // period old when the cycle starts); the driver adds the period it keeps for the host.
    AsioError GetLatencies(int32_t* in, int32_t* out) override {
        if (!client_)
            return ASE_NotPresent;
        *in = static_cast<int32_t>(Range(inPorts_, JackCaptureLatency).max);
        *out =
            static_cast<int32_t>(Range(outPorts_, JackPlaybackLatency).max + jack_get_buffer_size(client_));
        return ASE_OK;
    }
    AsioError OutputReady() override {
        if (!client_)
            return ASE_NotPresent;
        {
            std::lock_guard<std::mutex> guard(cycleLock_);
            hostPosts_ = true;
            // The host writes into the half of the latest switch: that one is complete.
            completed_.store(switched_.load());
        }
        // Outside the lock, which the woken cycle takes at once.
        cycleDone_.notify_all();
        return ASE_OK;
    }
    AsioError CreateBuffers(BufferInfo* infos, int32_t count, int32_t size, const Callbacks* cb) override {
        if (!client_ || !infos || !cb || count < 0 ||
            size != static_cast<int32_t>(jack_get_buffer_size(client_)))
            return ASE_InvalidMode;
        DisposeBuffers();
        callbacks_ = *cb;
        frames_ = size;
        lastInput_.assign(static_cast<size_t>(std::count_if(
                              infos, infos + count, [](const BufferInfo& b) { return b.isInput != 0; })) *
                              static_cast<size_t>(size),
                          0.0f);
        for (int32_t i = 0; i < count; ++i) {
            int32_t limit = infos[i].isInput ? inputs_ : outputs_;
            if (infos[i].channelNum < 0 || infos[i].channelNum >= limit)
                return ASE_InvalidParameter;
            for (int h = 0; h < 2; ++h) {
                memory_.emplace_back(static_cast<size_t>(size), 0);
                infos[i].buffers[h] = memory_.back().data();
            }
            channels_.push_back(infos[i]);
        }
        return ASE_OK;
    }
    AsioError DisposeBuffers() override {
        Stop();
        channels_.clear();
        memory_.clear();
        lastInput_.clear();
        return ASE_OK;
    }
    AsioError Start() override {
        if (!client_ || channels_.empty())
            return ASE_InvalidMode;
        if (active_)
            return ASE_OK;
        half_ = 0;
        tookInput_ = false;
        {
            std::lock_guard<std::mutex> guard(cycleLock_);
            switched_.store(0);
            completed_.store(0);
            stopping_.store(false);
            hostPosts_ = false;
        }
        if (jack_activate(client_) != 0)
            return ASE_HWMalfunction;
        active_ = true;
        if (connect_)
            ConnectPhysical();
        return ASE_OK;
    }
    AsioError Stop() override {
        {
            // A cycle waiting for the host lets go, so that deactivating does not wait for it.
            std::lock_guard<std::mutex> guard(cycleLock_);
            stopping_.store(true);
            cycleDone_.notify_all();
        }
        if (client_ && active_)
            jack_deactivate(client_);
        active_ = false;
        return ASE_OK;
    }
    AsioError ControlPanel() override { return ASE_NotPresent; }
    AsioError GetSamplePosition(int64_t* position, int64_t* systemTime) override {
        if (!client_)
            return ASE_NotPresent;
        *position = position_.load();
        *systemTime = static_cast<int64_t>(jack_get_time()) * 1000;
        return ASE_OK;
    }

private:
    // A server without real-time scheduling leaves this thread among every other one of the
    // machine: a cycle's work is short, and asking for short slices lets the scheduler start it
    // at once when it wakes instead of after a busy thread's slice. Kernels that know no such
    // request ignore it; a real-time thread is left as libjack made it.
    static void AskForShortSlices() {
        if (sched_getscheduler(0) != SCHED_OTHER)
            return;
        struct {
            uint32_t size, policy;
            uint64_t flags;
            int32_t nice;
            uint32_t priority;
            uint64_t runtime, deadline, period;
        } attr{};
        attr.size = sizeof attr;
        attr.policy = SCHED_OTHER;
        attr.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        attr.runtime = 200 * 1000; // ns
        syscall(SYS_sched_setattr, 0, &attr, 0);
    }

    // Nothing of this frame lives in memory: a cancellation while it waits unwinds it without
    // leaving the sanitizer build's guards of a local behind. glibc takes a null old state, and
    // libjack's thread runs with cancellation enabled.
    static void* ProcessThread(void* arg) {
        auto* self = static_cast<JackDriver*>(arg);
        AskForShortSlices();
        for (;;) {
            jack_nframes_t n = jack_cycle_wait(self->client_);
            pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
            long h = self->Cycle(n);
            jack_cycle_signal(self->client_, 0);
            if (h >= 0)
                self->Switch(h, n);
            // A deactivation that came meanwhile ends the thread here, with nothing held.
            pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
        }
        return nullptr;
    }

    void Silence(jack_nframes_t n) {
        for (jack_port_t* port : outPorts_)
            std::memset(jack_port_get_buffer(port, n), 0, sizeof(float) * n);
    }

    // Plays the host's output half h.
    void Play(long h, jack_nframes_t n) {
        for (const BufferInfo& b : channels_) {
            if (b.isInput)
                continue;
            auto* dst =
                static_cast<float*>(jack_port_get_buffer(outPorts_[static_cast<size_t>(b.channelNum)], n));
            ToFloat(static_cast<const int32_t*>(b.buffers[h]), dst, n);
        }
    }

    // The JACK side of a cycle: takes in the input and plays the half the host completed. Returns
    // the half to hand the host, or -1 when there is none.
    long Cycle(jack_nframes_t n) {
        if (static_cast<int32_t>(n) != frames_ || stopping_.load()) {
            Silence(n);
            return -1;
        }
        // A cycle late past the server's next one is followed at once by the one the server ran
        // meanwhile, within the same server cycle. When the clients before this one ran that
        // cycle before this one took its input in, both would take in the same period: it would
        // reach the host twice, and what is played would run a period early and then repeat (two
        // periods lost for the one the delay cost). Such a cycle plays again what was just played
        // and hands the host nothing. An input that changed since the last cycle is a new period,
        // though, whatever the server's clock says: a client before this one that was late runs
        // its next cycle at once, and the last cycle may have taken its late period in before
        // that. Silence looks the same every period and is taken as the same period.
        jack_nframes_t cycle = jack_last_frame_time(client_);
        if (tookInput_ && cycle == inputCycle_ && SameInput(n)) {
            Play(half_, n);
            position_ += n;
            return -1;
        }
        long h = half_;
        // Taken in before any wait for the host: a late client before this one overwrites its
        // output with its next cycle as soon as it can.
        TakeInput(h, n);
        inputCycle_ = cycle;
        tookInput_ = true;
        // A host that completed in time is not waited for, and its lock not taken: the host
        // takes it from its own threads.
        if (hostPosts_ && completed_.load() < switched_.load()) {
            std::unique_lock<std::mutex> guard(cycleLock_);
            cycleDone_.wait_for(guard, std::chrono::milliseconds(waitMs_),
                                [&] { return completed_.load() >= switched_.load() || stopping_; });
        }
        Play(h ^ 1, n);
        // Only this thread counts switches; OutputReady reads the count under the lock.
        switched_.fetch_add(1);
        return h;
    }

    // Converts the input ports into the host's half h, keeping what they held for SameInput. The
    // host is still on the other half.
    void TakeInput(long h, jack_nframes_t n) {
        EachInput(n, [&](const BufferInfo& b, const float* port, float* kept) {
            ToInt32(port, static_cast<int32_t*>(b.buffers[h]), n);
            std::memcpy(kept, port, sizeof(float) * n);
            return true;
        });
    }

    // Whether the input ports hold what the last cycle took in.
    bool SameInput(jack_nframes_t n) {
        return EachInput(n, [&](const BufferInfo&, const float* port, float* kept) {
            return std::memcmp(kept, port, sizeof(float) * n) == 0;
        });
    }

    // Calls f(channel, its port's buffer, its place in lastInput_) for the host's input channels
    // in turn while f returns true; whether all returned true.
    template <typename F> bool EachInput(jack_nframes_t n, F f) {
        float* kept = lastInput_.data();
        for (const BufferInfo& b : channels_) {
            if (!b.isInput)
                continue;
            auto* port = static_cast<const float*>(
                jack_port_get_buffer(inPorts_[static_cast<size_t>(b.channelNum)], n));
            if (!f(b, port, kept))
                return false;
            kept += n;
        }
        return true;
    }

    void Switch(long h, jack_nframes_t n) {
        if (callbacks_.bufferSwitch)
            callbacks_.bufferSwitch(h, 1);
        position_ += n;
        half_ = h ^ 1;
    }

    // The union of the ports' ranges in one direction.
    static jack_latency_range_t Range(const std::vector<jack_port_t*>& ports,
                                      jack_latency_callback_mode_t mode) {
        jack_latency_range_t all{0, 0};
        for (size_t k = 0; k < ports.size(); ++k) {
            jack_latency_range_t r{};
            jack_port_get_latency_range(ports[k], mode, &r);
            all.min = k == 0 ? r.min : std::min(all.min, r.min);
            all.max = k == 0 ? r.max : std::max(all.max, r.max);
        }
        return all;
    }

    // Any input may reach any output (the host decides), so each output carries the inputs'
    // capture latency and each input the outputs' playback latency, plus the driver's period.
    static void LatencyChanged(jack_latency_callback_mode_t mode, void* arg) {
        auto* self = static_cast<JackDriver*>(arg);
        jack_nframes_t added = jack_get_buffer_size(self->client_);
        bool capture = mode == JackCaptureLatency;
        jack_latency_range_t r = Range(capture ? self->inPorts_ : self->outPorts_, mode);
        r.min += added;
        r.max += added;
        for (jack_port_t* port : capture ? self->outPorts_ : self->inPorts_)
            jack_port_set_latency_range(port, mode, &r);
    }

    // The host cannot follow a new period size while running; it is asked to reset.
    static int BufferSizeChanged(jack_nframes_t n, void* arg) {
        auto* self = static_cast<JackDriver*>(arg);
        if (self->active_ && static_cast<int32_t>(n) != self->frames_ && self->callbacks_.asioMessage)
            self->callbacks_.asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
        return 0;
    }

    void ConnectPhysical() {
        const char** capture =
            jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput);
        for (size_t k = 0; capture && capture[k] && k < inPorts_.size(); ++k)
            jack_connect(client_, capture[k], jack_port_name(inPorts_[k]));
        if (capture)
            jack_free(capture);
        const char** playback =
            jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
        for (size_t k = 0; playback && playback[k] && k < outPorts_.size(); ++k)
            jack_connect(client_, jack_port_name(outPorts_[k]), playback[k]);
        if (playback)
            jack_free(playback);
    }

    int32_t inputs_, outputs_;
    std::string clientName_, serverName_;
    bool connect_;
    int waitMs_;
    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> inPorts_, outPorts_;
    std::vector<BufferInfo> channels_;
    std::vector<std::vector<int32_t>> memory_;
    Callbacks callbacks_{};
    int32_t frames_ = 0;
    long half_ = 0;
    bool active_ = false;
    // The server cycle in which the last cycle took its input, and that input as JACK gave it
    // (the JACK thread's alone).
    bool tookInput_ = false;
    jack_nframes_t inputCycle_ = 0;
    std::vector<float> lastInput_;
    std::atomic<int64_t> position_{0};
    // Cycles switched to the host since Start, and the last one it completed; completed_ is
    // written under cycleLock_, so that a cycle waiting for it is woken.
    std::mutex cycleLock_;
    std::condition_variable cycleDone_;
    std::atomic<uint64_t> switched_{0}, completed_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> hostPosts_{false};
};

} // namespace

JACK_DRIVER_API Driver* CreateAsioDriver(const char* parameters) {
    return new JackDriver(parameters ? parameters : "");
}

JACK_DRIVER_API void DestroyAsioDriver(Driver* driver) {
    delete driver;
}
