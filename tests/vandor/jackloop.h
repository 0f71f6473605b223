#pragma once
// A counter sent around a loop of JACK clients and read back: every sample must come back at one
// constant lag, with no period lost, repeated or silent.

#include <jack/jack.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/vandor/jackserver.h"

// Counter values are exact in a float and in the driver's int32 samples (k * 256), and a graph
// node's +1 on the int32 value rounds away when read back.
inline constexpr double kCounterScale = 8388608.0; // 2^23
inline float Encode(size_t n) {
    return static_cast<float>(static_cast<double>(n % 8388607 + 1) / kCounterScale);
}
inline int64_t Decode(float x) {
    return std::lrint(static_cast<double>(x) * kCounterScale);
}

// A JACK client of the test's own: outputs that send the counter, inputs that record what comes
// back, sample for sample with what was sent in the same cycle.
class LoopClient {
public:
    explicit LoopClient(int channels = 2)
        : channels_(channels), out_(static_cast<size_t>(channels)), in_(static_cast<size_t>(channels)),
          received_(static_cast<size_t>(channels)) {}

    bool Open(const std::string& server, size_t capacity) {
        jack_status_t status;
        client_ = jack_client_open(DummyJackServer::UniqueName("loop").c_str(),
                                   static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                   server.c_str());
        if (!client_)
            return false;
        for (int c = 0; c < channels_; ++c) {
            out_[static_cast<size_t>(c)] =
                jack_port_register(client_, ("send_" + std::to_string(c + 1)).c_str(),
                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            in_[static_cast<size_t>(c)] =
                jack_port_register(client_, ("back_" + std::to_string(c + 1)).c_str(),
                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            received_[static_cast<size_t>(c)].assign(capacity, 0.0f);
        }
        jack_set_process_callback(client_, &LoopClient::Process, this);
        jack_set_latency_callback(client_, &LoopClient::Latency, this);
        jack_set_xrun_callback(
            client_, [](void* arg) { return ++static_cast<LoopClient*>(arg)->xruns_, 0; }, this);
        return jack_activate(client_) == 0;
    }
    ~LoopClient() { Close(); }
    void Close() {
        if (client_)
            jack_client_close(client_);
        client_ = nullptr;
    }
    // Joins send_c to the other client's in_c and its out_c to back_c, for the first two channels.
    bool Connect(const std::string& other) {
        for (int c = 0; c < 2; ++c) {
            std::string n = std::to_string(c + 1);
            if (jack_connect(client_, jack_port_name(out_[static_cast<size_t>(c)]),
                             (other + ":in_" + n).c_str()) != 0)
                return false;
            if (jack_connect(client_, (other + ":out_" + n).c_str(),
                             jack_port_name(in_[static_cast<size_t>(c)])) != 0)
                return false;
        }
        return true;
    }
    // Joins send_c to the port given and that port to back_c; a join made already counts, so
    // that a caller may try again.
    bool ConnectThrough(int c, const std::string& in, const std::string& out) {
        auto joined = [](int r) { return r == 0 || r == EEXIST; };
        return joined(jack_connect(client_, jack_port_name(out_[static_cast<size_t>(c)]), in.c_str())) &&
               joined(jack_connect(client_, out.c_str(), jack_port_name(in_[static_cast<size_t>(c)])));
    }
    jack_latency_range_t PortLatency(const std::string& port, jack_latency_callback_mode_t mode) {
        jack_latency_range_t r{};
        if (jack_port_t* p = jack_port_by_name(client_, port.c_str()))
            jack_port_get_latency_range(p, mode, &r);
        return r;
    }
    size_t Frames() const { return frames_.load(); }
    int Xruns() const { return xruns_.load(); }
    // The first frame of the first cycle that ran with every port of the client connected; the
    // loop's order changes with each connection, and the periods around the last change come back
    // once twice and once not at all. kNotJoined until then.
    static constexpr size_t kNotJoined = ~size_t{0};
    size_t Joined() const { return joined_.load(); }
    // Whether the client's process thread got the real-time scheduling a real-time server asks for.
    bool Realtime() const { return realtime_.load(); }
    const std::vector<float>& Received(int c) const { return received_[static_cast<size_t>(c)]; }
    jack_client_t* client() const { return client_; }

    // What the test's own ports declare: its sends carry a source this old, its returns go on to
    // a sink this far away; Vandor's ports must pass both on.
    static constexpr jack_nframes_t kSourceAge = 1000, kSinkDelay = 2000;

private:
    static int Process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<LoopClient*>(arg);
        size_t at = self->frames_.load();
        if (at == 0)
            self->realtime_.store(sched_getscheduler(0) == SCHED_FIFO || sched_getscheduler(0) == SCHED_RR);
        // The cycle runs on the server's graph as it stands at the cycle's start: a connection
        // made goes live at some later cycle, many on a loaded machine.
        if (self->joined_.load() == kNotJoined && self->AllConnected())
            self->joined_.store(at);
        for (int c = 0; c < self->channels_; ++c) {
            auto* out = static_cast<float*>(jack_port_get_buffer(self->out_[static_cast<size_t>(c)], n));
            for (jack_nframes_t k = 0; k < n; ++k)
                out[k] = Encode(at + k);
            const auto* in =
                static_cast<const float*>(jack_port_get_buffer(self->in_[static_cast<size_t>(c)], n));
            std::vector<float>& keep = self->received_[static_cast<size_t>(c)];
            for (jack_nframes_t k = 0; k < n && at + k < keep.size(); ++k)
                keep[at + k] = in[k];
        }
        self->frames_.store(at + n);
        return 0;
    }
    bool AllConnected() const {
        for (int c = 0; c < channels_; ++c)
            if (jack_port_connected(out_[static_cast<size_t>(c)]) == 0 ||
                jack_port_connected(in_[static_cast<size_t>(c)]) == 0)
                return false;
        return true;
    }
    static void Latency(jack_latency_callback_mode_t mode, void* arg) {
        auto* self = static_cast<LoopClient*>(arg);
        for (int c = 0; c < self->channels_; ++c) {
            if (mode == JackCaptureLatency) {
                jack_latency_range_t r{kSourceAge, kSourceAge};
                jack_port_set_latency_range(self->out_[static_cast<size_t>(c)], mode, &r);
            } else {
                jack_latency_range_t r{kSinkDelay, kSinkDelay};
                jack_port_set_latency_range(self->in_[static_cast<size_t>(c)], mode, &r);
            }
        }
    }

    int channels_;
    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> out_, in_;
    std::vector<std::vector<float>> received_;
    std::atomic<size_t> frames_{0};
    std::atomic<int> xruns_{0};
    std::atomic<bool> realtime_{false};
    std::atomic<size_t> joined_{kNotJoined};
};

// One channel's return, against the counter sent.
struct LoopCheck {
    int64_t lag = -1;   // frames from sending a sample to reading it back
    size_t checked = 0; // periods from the first returned sample on
    size_t bad = 0;     // of those, periods with any sample not at the lag
    size_t silent = 0;  // of those, periods that came back all zero
    std::string firstBad;
};

// from: the first frame checked, as the test's connections may still be settling before it.
inline LoopCheck Check(const std::vector<float>& received, size_t frames, size_t period, size_t from = 0) {
    LoopCheck r;
    frames = std::min(frames, received.size()) / period * period;
    // A graph node's +1 on silence reads back as counter 0 too.
    size_t first = (from + period - 1) / period * period;
    while (first < frames && Decode(received[first]) == 0)
        ++first;
    if (first == frames)
        return r;
    r.lag = static_cast<int64_t>(first) + 1 - Decode(received[first]);
    for (size_t p = first / period; p < frames / period; ++p) {
        ++r.checked;
        bool bad = false, silent = true;
        for (size_t k = p * period; k < (p + 1) * period; ++k) {
            if (Decode(received[k]) != 0)
                silent = false;
            // Samples before the first one returned belong to the loop's filling.
            if (k >= first && Decode(received[k]) != static_cast<int64_t>(k) + 1 - r.lag)
                bad = true;
        }
        if (p * period >= first && silent)
            ++r.silent;
        if (bad && r.firstBad.empty()) {
            size_t k = std::max(p * period, first);
            while (Decode(received[k]) == static_cast<int64_t>(k) + 1 - r.lag)
                ++k;
            r.firstBad = "period " + std::to_string(p) + ": sample " + std::to_string(k) +
                         " came back as counter " + std::to_string(Decode(received[k])) + ", lag " +
                         std::to_string(static_cast<int64_t>(k) + 1 - Decode(received[k]));
        }
        if (bad)
            ++r.bad;
    }
    return r;
}

// Periods a path lost or repeated, by period: the change of its lag at each period against the
// one before, in periods, from the period after the first returned sample on. A period whose
// samples do not share one lag counts by its first sample.
inline std::vector<size_t> SlipsByPeriod(const std::vector<float>& received, size_t frames, size_t period) {
    frames = std::min(frames, received.size()) / period * period;
    std::vector<size_t> slips(frames / period, 0);
    size_t first = 0;
    while (first < frames && Decode(received[first]) == 0)
        ++first;
    int64_t last = 0;
    bool have = false;
    for (size_t p = first / period + 1; p < frames / period; ++p) {
        size_t k = p * period;
        if (Decode(received[k]) == 0)
            continue;
        int64_t lag = static_cast<int64_t>(k) + 1 - Decode(received[k]);
        if (have && lag != last)
            slips[p] = static_cast<size_t>(std::llabs(lag - last)) / period +
                       (std::llabs(lag - last) % static_cast<int64_t>(period) != 0);
        last = lag;
        have = true;
    }
    return slips;
}

// The periods a path lost or repeated over the run.
inline size_t Slips(const std::vector<float>& received, size_t frames, size_t period) {
    size_t sum = 0;
    for (size_t s : SlipsByPeriod(received, frames, period))
        sum += s;
    return sum;
}
