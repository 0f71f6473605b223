/*
 * Works out how many bytes a setup or preset body of a given version takes, without keeping its
 * values. A Walker steps over the records in file order, with fields that come or change by
 * version, and reads an integer where it sets a length or has to be checked as an index. The two
 * measuring functions drive it and stop early after an error, and Result() turns its state into a
 * check and a size. The skips have to match what the record readers consume, or the size comes out
 * wrong.
 */
#include "model/setup/body_layout.h"

#include "model/peq_curve.h"
#include "model/setup/eq_records.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/wifi_module_settings.h"

// These totals hold for fixed curve lengths: a slot's 1104 bytes include nine bands of 24 bytes. A
// body with other band counts can be valid and have another size, so the constants can't replace
// measuring.
static_assert(kSharedPartBytes + 8 * kMemoryRecordBytes + 4 * kSourceRecordBytes + 9 * kPositionRecordBytes +
                      20 * kOutputRecordBytes + 13 * 4 + kWifiRecordBytes ==
                  kSetupBodyBytes,
              "record sizes of the current form");
static_assert(20 * kOutputHeaderBytes + kMemoryRecordBytes + 9 * kSlotRecordBytes + 20 * kOutputBlockBytes ==
              kPresetBodyBytes);

namespace {

constexpr size_t kOldBlockBytes = 513 * 8;
constexpr size_t kBlockBytes = 1024 * 8;

// Walks a body by skipping; only counts and the indexes the reader uses are read.
class Walker {
public:
    explicit Walker(std::span<const uint8_t> body) : in_(body) {}

    void Skip(size_t n) { in_.Skip(n); }
    bool Ok() const { return !in_.Failed() && !damaged_; }

    void Curve(unsigned v) {
        if (v < 214) {
            Skip(5 * 24);
            return;
        }
        // The count is checked before the cast, since a negative one would become a huge size_t. A
        // read past the end gives 0, which passes here and is reported as truncated, not damaged.
        const int n = in_.Int();
        if (n < 0 || n > PeqCurve::kMaxStoredBands)
            Damage();
        else
            Skip(24 * size_t(n));
    }

    void SharedPart(unsigned v) {
        Skip(16 + 4);
        if (v >= 255)
            Skip(4);
        if (v >= 214)
            Skip(4);
        Skip(16);
        if (v >= 234) {
            // The pass-through memory becomes the current memory.
            const int passThrough = in_.Int();
            if (passThrough < 0 || passThrough >= MemoryBank::kMemories)
                Damage();
            Skip(4);
        }
        if (v >= 288)
            Skip(4);
        Skip(12 + 8);
        if (v >= 277)
            Skip(4);
        Skip(12 + 24);
        if (v >= 306)
            Skip(20);
        Skip(12 + 8 + 8);
    }

    void MemoryRecord(unsigned v) {
        Skip(36);
        for (int b = 0; b < 3; ++b) {
            Skip(v >= 315 ? kBlockBytes : kOldBlockBytes);
            Curve(v);
        }
        Skip(v >= 292 ? kDynamicEqBytes : kOldDynamicEqBytes);
        Curve(v);
        if (v >= 288)
            Skip(kGraphicRecordBytes);
        Skip(v >= 292 ? kBassBoostBytes : kOldBassBoostBytes);
        if (v >= 234)
            Skip(kSectionRecordBytes);
    }

    void Source(unsigned v) {
        Skip(20 + 96);
        if (v >= 220)
            Skip(4);
        if (v >= 292)
            Skip(96);
        Skip(4 + 48);
        if (v >= 214)
            Skip(52);
        Skip(4);
        if (v >= 214)
            Skip(8);
        if (v >= 255)
            Skip(4);
        Skip(4);
        if (v >= 274)
            Skip(4);
        for (int i = 0; i < InputEq::kInputs; ++i) {
            Skip(8 + 513 * 8);
            if (v >= 234)
                Skip(28);
            if (v >= 214)
                Skip(4);
            // There are three forms: nothing before 214, a count and 24 bytes a point from 214 to
            // 273, and a block of fixed size from 274.
            if (v >= 274) {
                Skip(2 * kFlattenerRecordBytes + 4 + 2048 * 8);
            } else if (v >= 214) {
                const int n = in_.Int();
                if (n < 0)
                    Damage();
                else
                    Skip(24 * size_t(n));
            }
        }
        Skip(24 + 48);
        if (v >= 234)
            Skip(12 * kBandLimitBytes);
        Skip(4);
        // From 255 on the curves, section records and graphic records below are stored once per
        // input; before that there is one of each.
        const int c = v >= 255 ? InputEq::kInputs : 1;
        for (int i = 0; i < c; ++i)
            Curve(v);
        if (v >= 214)
            for (int i = 0; i < c; ++i)
                Curve(v);
        if (v >= 234)
            Skip(c * kSectionRecordBytes);
        if (v >= 288)
            Skip(c * kGraphicRecordBytes);
    }

    void Slot(unsigned v) {
        Skip(8);
        // Eleven old records of 40 bytes take 440 bytes, thirteen newer ones of 48 take 624;
        // ParametricEq13::Read consumes the same amounts with its default count.
        Skip(v >= 214 ? 13 * kSectionRecordBytes : 11 * kOldSectionRecordBytes);
        if (v >= 288)
            Skip(kGraphicRecordBytes);
        if (v >= 168) {
            Skip(4);
            Curve(v);
        }
    }

    void Position(unsigned v) {
        Skip(12 + (v >= 220 ? 16 : 12));
        for (int m = 0; m < 8; ++m)
            Slot(v);
    }

    // From version 265 a block takes 20 + 4 + 4 + 40 + 84 = 152 bytes; from 255 to 259 it takes 20
    // + 4 + 28 + 84 = 136.
    void OutputBlock(unsigned v) {
        Skip(20);
        if (v >= 214)
            Skip(4);
        if (v >= 260)
            Skip(4);
        if (v >= 265)
            Skip(40);
        else if (v >= 255)
            Skip(28);
        Skip(36 + (v >= 220 ? 36 : 32) + 12);
    }

    void Output(unsigned v) {
        Skip(44);
        for (int m = 0; m < 8; ++m)
            OutputBlock(v);
    }

    BodyMeasure Result() const {
        // Damage is tested first: once a count is refused the cursor no longer matches the
        // records, so a failed skip after it says nothing about the real length.
        if (damaged_)
            return {BodyCheck::kDamaged, 0};
        if (in_.Failed())
            return {BodyCheck::kTruncated, 0};
        return {BodyCheck::kOk, in_.Position()};
    }

private:
    void Damage() { damaged_ = true; }

    BodyReader in_;
    bool damaged_ = false;
};

} // namespace

int SetupPositionCount(unsigned version) {
    return version >= 255 ? 9 : 7;
}

int SetupOutputCount(unsigned version) {
    return version < 214 ? 14 : version < 255 ? 18 : 20;
}

int PresetOutputCount(unsigned version) {
    return version < 214 ? 14 : 20;
}

// Bytes left over after the last record are not an error; the returned size tells the caller where
// the records end.
BodyMeasure MeasureSetupBody(unsigned version, std::span<const uint8_t> body) {
    Walker w(body);
    w.SharedPart(version);
    for (int m = 0; m < 8 && w.Ok(); ++m)
        w.MemoryRecord(version);
    for (int s = 0; s < 4 && w.Ok(); ++s)
        w.Source(version);
    for (int p = 0; p < SetupPositionCount(version) && w.Ok(); ++p)
        w.Position(version);
    for (int o = 0; o < SetupOutputCount(version) && w.Ok(); ++o)
        w.Output(version);
    if (version >= 255)
        w.Skip(13 * 4);
    if (version >= 234)
        w.Skip(version >= 290 ? kWifiRecordBytes : kOldWifiRecordBytes);
    return w.Result();
}

BodyMeasure MeasurePresetBody(unsigned version, std::span<const uint8_t> body, bool allMemories) {
    Walker w(body);
    const int memories = allMemories ? 8 : 1;
    // The headers are stored once, whatever the number of memories. At the current sizes that
    // gives 400 + 38520 = 38920 bytes for one memory and 400 + 8 * 38520 = 308560 for eight.
    w.Skip(PresetOutputCount(version) * kOutputHeaderBytes);
    for (int m = 0; m < memories && w.Ok(); ++m)
        w.MemoryRecord(version);
    for (int p = 0; p < SetupPositionCount(version) && w.Ok(); ++p)
        for (int m = 0; m < memories; ++m)
            w.Slot(version);
    for (int o = 0; o < PresetOutputCount(version) && w.Ok(); ++o)
        for (int m = 0; m < memories; ++m)
            w.OutputBlock(version);
    return w.Result();
}
