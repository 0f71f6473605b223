/*
 * Drives one effect from a test and records what it asks of its host. Analyzer creates the effect
 * with a FakeHost as context; requests then come back through Callback to Answer, which logs the
 * opcode and replies from the host's fields. Because creation already asks for the stream and
 * sample kind, a test sets those fields first, and the FakeHost has to outlive the Analyzer that
 * points to it. Feed cuts samples, such as those from Tones, into frames for Process and leaves
 * the outputs in the Analyzer's vectors.
 */
#pragma once
// A host for driving the analyzer through its operation table without a graph manager: it
// answers the stream and pin opcodes from its own records and keeps every declaration,
// update, change report and lock the effect sends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analyzer/plugin.h"
#include "plexor/effect/qxeffect.h"

// One declaration with its block copied out, so a test can examine it after the declaring call has
// returned.
struct Declared {
    ParameterDeclaration decl{};
    int32_t flagWord = 0;
    int32_t blockKind = 0, blockSize = 0;
    // The whole block from its header on; a test casts it to the block type that blockKind names.
    std::vector<uint8_t> block;
    // Filled for choice blocks only; entry i here belongs to entry i of optionValues, in the order
    // the effect lists them.
    std::vector<std::string> optionTexts;
    std::vector<uint32_t> optionValues;
};

struct FakeHost {
    int32_t frameSize = 256;
    int32_t sampleRate = 48000;
    int32_t sampleKind = 2;
    PinRecord input{};
    PinRecord outputs[4]{};
    std::vector<int32_t> opcodes;
    std::vector<Declared> declared;
    // Ids in the order reported, repeats included, so tests can check both order and number of
    // reports.
    std::vector<int32_t> changed;
    std::vector<std::pair<int32_t, ParameterDeclaration>> updates; // flags, declaration
    int locks = 0, unlocks = 0;

    FakeHost() {
        input.flags = PIN_FMT_AUDIO;
        input.count = input.capacity = frameSize;
    }

    // The effect carries the host pointer, so hostContext must be set before its first request,
    // which already comes during creation.
    static int32_t Callback(QXEffect* effect, int32_t opcode, int32_t index, intptr_t value) {
        return static_cast<FakeHost*>(effect->hostContext)->Answer(opcode, index, value);
    }

    int32_t Answer(int32_t opcode, int32_t index, intptr_t value) {
        // Logged before the switch, so opcodes that get the default answer are recorded too.
        opcodes.push_back(opcode);
        auto* record = reinterpret_cast<PinRecord*>(value);
        switch (opcode) {
        case HOST_GET_STREAM_INFO:
            return index == 0 ? frameSize : index == 1 ? sampleRate : 0;
        case HOST_GET_SAMPLE_KIND:
            return sampleKind;
        case HOST_GET_INPUT_PIN:
        case HOST_GET_OUTPUT_PIN: {
            // Cleared first, so a pin index the host does not have yields an all-zero record
            // rather than the caller's old contents.
            std::memset(record, 0, sizeof(PinRecord));
            const PinRecord* pin = opcode == HOST_GET_INPUT_PIN
                                       ? (index == 0 ? &input : nullptr)
                                       : (index >= 0 && index < 4 ? &outputs[index] : nullptr);
            // Only the format is handed out; the buffer pointer is nulled because buffers are
            // supplied with each Process call.
            if (pin)
                *record = *pin, record->buffer = nullptr;
            return index;
        }
        case HOST_SET_INPUT_FORMAT:
            if (index == 0)
                input = *record;
            return index;
        case HOST_SET_OUTPUT_FORMAT:
            if (index >= 0 && index < 4)
                outputs[index] = *record;
            return index;
        case HOST_DECLARE_PARAMETER: {
            Declared d;
            d.decl = *reinterpret_cast<const ParameterDeclaration*>(value);
            d.flagWord = index;
            if (const QXBlockHeader* b = d.decl.block) {
                d.blockKind = b->kind;
                d.blockSize = b->size;
                // The block's size counts its header, so copying starts at the header and takes
                // exactly that many bytes.
                d.block.assign(reinterpret_cast<const uint8_t*>(b),
                               reinterpret_cast<const uint8_t*>(b) + b->size);
                // Option values sit behind pointers that a byte copy would not follow, so they are
                // read out while the declaration is being made.
                if (b->kind == PARAM_BLOCK_CHOICE) {
                    auto* choice = reinterpret_cast<const QXChoiceBlock*>(b);
                    for (uint32_t i = 0; i < choice->count; ++i) {
                        d.optionTexts.push_back(choice->options[i].text);
                        d.optionValues.push_back(*choice->options[i].value);
                    }
                }
            }
            // Leaves the copied bytes as the only way to the block, so no test reads through the
            // effect's pointer later.
            d.decl.block = nullptr;
            declared.push_back(d);
            return 1;
        }
        case HOST_PARAMETER_CHANGED:
            changed.push_back(index);
            return 0;
        case HOST_UPDATE_PARAMETER:
            updates.emplace_back(index, *reinterpret_cast<const ParameterDeclaration*>(value));
            return 1;
        case HOST_GET_NUM_INPUTS:
            return 1;
        case HOST_GET_NUM_OUTPUTS:
            return 4;
        case HOST_LOCK:
            // Nothing is really locked; the two counters let a test check that locks and unlocks
            // pair up.
            ++locks;
            return 1;
        case HOST_UNLOCK:
            ++unlocks;
            return 1;
        default:
            return 0;
        }
    }
};

// Samples in one block of the analyzer's band path.
constexpr int kBlock = 4096;

// One analyzer on a fake host, with pin buffers for Process.
class Analyzer {
public:
    explicit Analyzer(FakeHost* host) : host_(host) {
        effect = analyzer::PlugIn::Create(&FakeHost::Callback, host, 0);
    }
    ~Analyzer() {
        if (effect)
            effect->ops->Destroy(effect, 1);
    }
    // A copy would hold the same effect and destroy it a second time.
    Analyzer(const Analyzer&) = delete;
    Analyzer& operator=(const Analyzer&) = delete;

    analyzer::PlugIn* plugin() { return analyzer::PlugIn::From(effect); }
    const QXEffectOps& ops() { return *effect->ops; }

    void SetInt(int32_t id, int32_t v) { ops().SetParameter(effect, id, &v, 0); }
    void SetDouble(int32_t id, double v) { ops().SetParameter(effect, id, &v, 0); }
    void SetByte(int32_t id, uint8_t v) { ops().SetParameter(effect, id, &v, 0); }
    // Starts from 0, so an id the effect does not answer reads 0.
    int32_t GetInt(int32_t id) {
        int32_t v = 0;
        ops().GetParameter(effect, id, &v);
        return v;
    }
    double GetDouble(int32_t id) {
        double v = 0;
        ops().GetParameter(effect, id, &v);
        return v;
    }
    std::vector<double> Bands() {
        // GetParameter is given no length, so the vector must already hold one value for each
        // current band.
        std::vector<double> v(plugin()->BandCountNow());
        ops().GetParameter(effect, analyzer::PARAM_BAND_LEVELS, v.data());
        return v;
    }

    // Runs samples through Process in frames of the host's input count, as doubles.
    void Feed(const std::vector<double>& samples, int frame = 0) {
        if (frame == 0)
            frame = host_->input.count;
        // The host's count for the magnitude pin stays 0 until the effect sets that pin's format;
        // 2049 fits 4096 points.
        int bins = host_->outputs[2].count > 0 ? host_->outputs[2].count : 2049;
        // The output buffers are made anew in each call, so results of an earlier Feed do not
        // remain.
        passThrough.assign(frame, 0.0);
        spectrum.assign(plugin()->BandCountNow(), 0.0);
        magnitude.assign(bins, 0.0);
        phase.assign(bins, 0.0);
        PinRecord in = host_->input;
        PinRecord out[4] = {};
        double* buffers[4] = {passThrough.data(), spectrum.data(), magnitude.data(), phase.data()};
        int sizes[4] = {frame, static_cast<int>(spectrum.size()), bins, bins};
        for (int i = 0; i < 4; ++i) {
            out[i].buffer = buffers[i];
            out[i].flags = i == 0 ? PIN_FMT_AUDIO : PIN_FMT_COUNTED | PIN_FMT_DOUBLE;
            out[i].count = out[i].capacity = sizes[i];
        }
        PinRecord* ins[1] = {&in};
        PinRecord* outs[4] = {&out[0], &out[1], &out[2], &out[3]};
        for (size_t at = 0; at < samples.size(); at += frame) {
            // The last frame may be short: 1000 samples in frames of 256 run as three full frames
            // and one of 232.
            int n = static_cast<int>(std::min<size_t>(frame, samples.size() - at));
            in.buffer = const_cast<double*>(samples.data() + at);
            in.count = n;
            // A failure leaves Feed but not the calling test, which goes on with its next
            // statement.
            ASSERT_EQ(ops().Process(effect, ins, outs, nullptr), 1);
        }
    }

    QXEffect* effect = nullptr;
    std::vector<double> passThrough, spectrum, magnitude, phase;

private:
    FakeHost* host_;
};

// amplitude (full scale = 1) sines at the given frequencies, in 32-bit sample units.
inline std::vector<double> Tones(size_t n, double fs, std::vector<std::pair<double, double>> parts) {
    // The parts are added up, each sine starting at phase 0. Dividing by the scale undoes the
    // factor that the effect applies to 32-bit samples, so amplitude 1 reaches full scale.
    std::vector<double> x(n, 0.0);
    for (auto [amplitude, f] : parts)
        for (size_t i = 0; i < n; ++i)
            x[i] +=
                amplitude / analyzer::kScaleInt32 * std::sin(2.0 * M_PI * f * static_cast<double>(i) / fs);
    return x;
}
