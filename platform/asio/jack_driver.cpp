// The JACK client driver: one JACK client with an input port per capture channel and an output
// port per playback channel. JACK's float period buffers are converted into the driver's own
// int32 half buffers; each process cycle is one buffer switch. Parameters ("key=value;..."):
//   inputs, outputs (ports, default 2 each), client (client name), server (server name; the
//   JACK default otherwise), connect (1: connect the ports to the first physical ports)

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/asio/asio.h"

#define JACK_DRIVER_API extern "C" __attribute__((visibility("default")))

using namespace plat::asio;

namespace {

int32_t ToInt32(float x) {
    double v = static_cast<double>(x) * 2147483648.0;
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(std::lrint(v));
}

class JackDriver : public Driver {
public:
    explicit JackDriver(const std::string& p)
        : inputs_(std::stoi(ParameterValue(p, "inputs", "2"))),
          outputs_(std::stoi(ParameterValue(p, "outputs", "2"))),
          clientName_(ParameterValue(p, "client", "QuentaHD")), serverName_(ParameterValue(p, "server")),
          connect_(ParameterValue(p, "connect", "0") == "1") {}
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
        jack_set_process_callback(client_, &JackDriver::Process, this);
        jack_set_buffer_size_callback(client_, &JackDriver::BufferSizeChanged, this);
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
    AsioError GetLatencies(int32_t* in, int32_t* out) override {
        if (!client_)
            return ASE_NotPresent;
        jack_latency_range_t range{};
        *in = *out = static_cast<int32_t>(jack_get_buffer_size(client_));
        if (!inPorts_.empty()) {
            jack_port_get_latency_range(inPorts_[0], JackCaptureLatency, &range);
            *in += static_cast<int32_t>(range.max);
        }
        if (!outPorts_.empty()) {
            jack_port_get_latency_range(outPorts_[0], JackPlaybackLatency, &range);
            *out += static_cast<int32_t>(range.max);
        }
        return ASE_OK;
    }
    AsioError OutputReady() override { return ASE_NotPresent; }
    AsioError CreateBuffers(BufferInfo* infos, int32_t count, int32_t size, const Callbacks* cb) override {
        if (!client_ || !infos || !cb || size != static_cast<int32_t>(jack_get_buffer_size(client_)))
            return ASE_InvalidMode;
        DisposeBuffers();
        callbacks_ = *cb;
        frames_ = size;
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
        return ASE_OK;
    }
    AsioError Start() override {
        if (!client_ || channels_.empty())
            return ASE_InvalidMode;
        if (active_)
            return ASE_OK;
        half_ = 0;
        if (jack_activate(client_) != 0)
            return ASE_HWMalfunction;
        active_ = true;
        if (connect_)
            ConnectPhysical();
        return ASE_OK;
    }
    AsioError Stop() override {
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
    static int Process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<JackDriver*>(arg);
        if (static_cast<int32_t>(n) != self->frames_)
            return 0;
        long h = self->half_;
        for (const BufferInfo& b : self->channels_) {
            if (!b.isInput)
                continue;
            auto* src = static_cast<const float*>(
                jack_port_get_buffer(self->inPorts_[static_cast<size_t>(b.channelNum)], n));
            auto* dst = static_cast<int32_t*>(b.buffers[h]);
            for (jack_nframes_t k = 0; k < n; ++k)
                dst[k] = ToInt32(src[k]);
        }
        if (self->callbacks_.bufferSwitch)
            self->callbacks_.bufferSwitch(h, 1);
        for (const BufferInfo& b : self->channels_) {
            if (b.isInput)
                continue;
            auto* dst = static_cast<float*>(
                jack_port_get_buffer(self->outPorts_[static_cast<size_t>(b.channelNum)], n));
            auto* src = static_cast<const int32_t*>(b.buffers[h]);
            for (jack_nframes_t k = 0; k < n; ++k)
                dst[k] = static_cast<float>(src[k] / 2147483648.0);
        }
        self->position_ += n;
        self->half_ = h ^ 1;
        return 0;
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
    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> inPorts_, outPorts_;
    std::vector<BufferInfo> channels_;
    std::vector<std::vector<int32_t>> memory_;
    Callbacks callbacks_{};
    int32_t frames_ = 0;
    long half_ = 0;
    bool active_ = false;
    std::atomic<int64_t> position_{0};
};

} // namespace

JACK_DRIVER_API Driver* CreateAsioDriver(const char* parameters) {
    return new JackDriver(parameters ? parameters : "");
}

JACK_DRIVER_API void DestroyAsioDriver(Driver* driver) {
    delete driver;
}
