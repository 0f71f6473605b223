#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes setup and preset bodies of any file version field by field, as the
// file layout gives them, independently of the model's own writer. The values
// are fixed and known (see the constants in body_fixture.cpp and the tests).
class BodyFixture {
public:
    explicit BodyFixture(unsigned version) : v_(version) {}

    std::vector<uint8_t> SetupBody();
    // headers: five ints per output (used, unit, channel, group, role).
    std::vector<uint8_t> PresetBody(const std::vector<std::vector<int>>& headers, bool allMemories);

    // Offsets of the log10-frequency doubles of every band-curve record written so far.
    const std::vector<size_t>& CurveFrequencyOffsets() const { return curveOffsets_; }
    // Offsets of every count field (band counts, old flattener point counts).
    const std::vector<size_t>& CountOffsets() const { return countOffsets_; }

    // Values the fixture writes (the tests expect them back).
    static double BandLog(int bands, int band);
    static constexpr int kPassThroughMemory = 3;
    static constexpr double kOutputLevel = -6.5;

private:
    void I(int32_t v);
    void D(double v);
    void Raw(const void* data, size_t n);
    void Zeros(size_t n);

    void Shared();
    void Memory(int m);
    void Curve(int bands, double gainBase, double q);
    void Section(int type, int enabled, double f, double gain, double q, double phase, double bw);
    void Graphic(double base);
    void Source(int s);
    void Position(int p);
    void Slot(int p, int m);
    void Output(int o);
    void OutputBlock(int m);
    void Wifi();

    unsigned v_;
    std::vector<uint8_t> out_;
    std::vector<size_t> curveOffsets_;
    std::vector<size_t> countOffsets_;
};
