/*
 * Builds setup and preset bodies of version v_ as raw bytes, so that the model's reader can be
 * tested against input with known values. SetupBody and PresetBody clear the buffer and both
 * offset lists, then call the record writers in file order, and these append to out_ through the
 * integer, double and raw writers. Each record writer compares v_ with the version at which a
 * field came in, so the order of calls and gates is itself the layout. The offset lists describe
 * the body built last, and tests use them to find curve frequencies and counts in it.
 */
#include "tests/model_setup/body_fixture.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Slot writes these times 1.05, so a stored value such as 16800 can be told from the plain centre
// that a model lays out by itself.
const double kCentres13[13] = {22, 37, 65, 115, 200, 350, 600, 1000, 1750, 3000, 5250, 9000, 16000};

} // namespace

// A count other than 9 or 5 takes the four-band table, and band must lie below the length of the
// table chosen. BandLog(5, 4) is log10(9000), about 3.954.
double BodyFixture::BandLog(int bands, int band) {
    static const double k9[9] = {110, 190, 320, 540, 900, 1600, 2700, 4500, 7500};
    static const double k5[5] = {110, 190, 280, 480, 9000};
    static const double k4[4] = {120, 320, 900, 2600};
    const double* f = bands == 9 ? k9 : bands == 5 ? k5 : k4;
    return std::log10(f[band]);
}

// Bytes go out lowest first on any host. The unsigned copy keeps the shifts free of sign bits: -10
// becomes F6 FF FF FF.
void BodyFixture::I(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out_.push_back(uint8_t(u >> (8 * i)));
}

void BodyFixture::D(double v) {
    const uint64_t u = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        out_.push_back(uint8_t(u >> (8 * i)));
}

void BodyFixture::Raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
}

void BodyFixture::Zeros(size_t n) {
    out_.insert(out_.end(), n, uint8_t(0));
}

std::vector<uint8_t> BodyFixture::SetupBody() {
    out_.clear();
    curveOffsets_.clear();
    countOffsets_.clear();
    Shared();
    for (int m = 0; m < 8; ++m)
        Memory(m);
    for (int s = 0; s < 4; ++s)
        Source(s);
    for (int p = 0; p < (v_ >= 255 ? 9 : 7); ++p)
        Position(p);
    for (int o = 0; o < (v_ < 214 ? 14 : v_ < 255 ? 18 : 20); ++o)
        Output(o);
    if (v_ >= 255)
        for (int c = 0; c < 13; ++c)
            I(100 + c);
    if (v_ >= 234)
        Wifi();
    return out_;
}

// headers needs a row for each output written, 14 before 214 and 20 from then on, since rows are
// indexed without a check. A one-memory body carries the values of fixture memory 0, whichever
// memory it is later read into.
std::vector<uint8_t> BodyFixture::PresetBody(const std::vector<std::vector<int>>& headers, bool allMemories) {
    out_.clear();
    curveOffsets_.clear();
    countOffsets_.clear();
    // Unlike a setup body, a preset has no step of 18 outputs between 214 and 254.
    const int outputs = v_ < 214 ? 14 : 20;
    for (int o = 0; o < outputs; ++o)
        for (int v : headers[o])
            I(v);
    const int memories = allMemories ? 8 : 1;
    for (int m = 0; m < memories; ++m)
        Memory(m);
    for (int p = 0; p < (v_ >= 255 ? 9 : 7); ++p)
        for (int m = 0; m < memories; ++m)
            Slot(p, m);
    for (int o = 0; o < outputs; ++o)
        for (int m = 0; m < memories; ++m)
            OutputBlock(m);
    return out_;
}

void BodyFixture::Shared() {
    D(-12.5); // master levels: ignored by readers
    D(-7.0);
    I(0); // first 0xE8 flag: readers force 1
    if (v_ >= 255)
        I(1);
    if (v_ >= 214)
        I(0);
    I(1); // twin-link A
    I(2); // twin-link B
    I(5); // special memory
    I(1); // special-memory flag
    if (v_ >= 234) {
        I(kPassThroughMemory);
        I(1);
    }
    if (v_ >= 288)
        I(1);
    I(7), I(8), I(9); // channel-status words: ignored
    I(1), I(0);       // AUX on, switch A
    if (v_ >= 277)
        I(1);
    I(4), I(10), I(60); // selector, byte A, byte B
    D(-30.25), D(12345.5), D(-10.5);
    if (v_ >= 306) {
        I(2), I(8), I(120);
        D(-33.5);
    }
    I(1), I(14), I(40); // gong
    D(-44.5);
    I(3), I(4); // power-on delays
}

// Frequencies, gains and Qs are three separate runs, not one record per band. Before 214 there is
// no count and five bands are written whatever the caller asks for: Curve(9, ...) gives 15
// doubles, 120 bytes, against 4 + 216 = 220 bytes later.
void BodyFixture::Curve(int bands, double gainBase, double q) {
    if (v_ >= 214) {
        // Taken before the count is appended, so the offset points at its first byte.
        countOffsets_.push_back(out_.size());
        I(bands);
    } else {
        bands = 5;
    }
    for (int i = 0; i < bands; ++i) {
        curveOffsets_.push_back(out_.size());
        D(BandLog(bands, i));
    }
    for (int i = 0; i < bands; ++i)
        D(gainBase + 0.5 * i);
    for (int i = 0; i < bands; ++i)
        D(q);
}

// A section takes 48 bytes from 214 on and 40 before, when eight zero bytes stand in place of
// phase and bandwidth and those two arguments are dropped.
void BodyFixture::Section(int type, int enabled, double f, double gain, double q, double phase, double bw) {
    I(type), I(enabled);
    D(f), D(gain), D(q);
    if (v_ >= 214) {
        D(phase), D(bw);
    } else {
        Zeros(8);
    }
}

void BodyFixture::Graphic(double base) {
    for (int i = 0; i < 31; ++i)
        D(base + 0.25 * i);
}

void BodyFixture::Memory(int m) {
    for (int v : {1, 3, m % 2, m % 4, 1, 1, 1, 0, 2})
        I(v);
    for (int b = 0; b < 3; ++b) {
        if (v_ >= 315) {
            for (int k = 0; k < 1024; ++k)
                D(m + b + k * 0.001);
        } else {
            // Flat magnitudes, but for a raised 0 Hz bin in block 1 and a raised
            // 48 kHz bin in block 2.
            for (int k = 0; k < 513; ++k)
                D(k == 0 && b == 1 ? 2.0 : k == 512 && b == 2 ? 3.0 : 1.0);
        }
        Curve(5, 1.0, 2.0);
    }
    I(1);
    D(-40.5), D(-20.5);
    if (v_ >= 292) {
        I(0), I(1);
    } else {
        Zeros(80);
    }
    for (double v : {4.0, 1.0, 2.0, -4.0, -1.0, -2.0, 250.0, 2500.0})
        D(v);
    Curve(5, 1.0, 2.0);
    if (v_ >= 288)
        Graphic(-3.0);
    I(2);
    D(80.0), D(6.0), D(0.7);
    if (v_ >= 292) {
        I(1);
        D(-15.0), D(3.0);
    }
    if (v_ >= 234)
        Section(2, 0, 60.0, -3.0, 1.5, 10.0, 40.0);
}

void BodyFixture::Source(int s) {
    I(1), I(s == 0), I(s), I(s == 0 ? 1 : 0), I(s == 0 ? 12 : 2);
    for (int i = 0; i < 12; ++i)
        D(100.0 + i);
    if (v_ >= 220)
        I(2);
    if (v_ >= 292)
        for (int i = 0; i < 12; ++i)
            D(90.0 - i);
    I(1);
    for (int i = 0; i < 12; ++i)
        I(3 * i);
    if (v_ >= 214) {
        I(2);
        for (int i = 0; i < 12; ++i)
            I(i);
    }
    I(0);
    if (v_ >= 214)
        I(0), I(0);
    if (v_ >= 255)
        I(0);
    I(5);
    if (v_ >= 274)
        I(1);
    for (int in = 0; in < 6; ++in) {
        I(1), I(in < 4);
        // Input 0 is exactly 1.0 throughout and the others run from 1.01 to 1.05, so the read test
        // can expect correctionFlat for input 0 alone.
        for (int k = 0; k < 513; ++k)
            D(in == 0 ? 1.0 : 1.0 + in * 0.01);
        if (v_ >= 234) {
            D(2000.0 + in), D(100.0 + in);
            I(24), I(18), I(3);
        }
        if (v_ >= 214)
            I(1);
        if (v_ >= 274) {
            for (int rec = 0; rec < 2; ++rec)
                for (int j = 0; j < 4; ++j) {
                    D(100.0 * (j + 1)), D(10.0 * j), D(0.7);
                    I(6);
                }
            I(1);
            for (int k = 0; k < 2048; ++k)
                D(in + k * 1e-3);
        } else if (v_ >= 214) {
            countOffsets_.push_back(out_.size());
            I(5); // five points: one more than the record keeps
            // Log10 frequencies from 2.0 to 2.4. They are not entered in curveOffsets_, which
            // holds band-curve frequencies alone.
            for (int j = 0; j < 5; ++j)
                D(2.0 + 0.1 * j);
            for (int j = 0; j < 5; ++j)
                D(5.0 * j);
            for (int j = 0; j < 5; ++j)
                D(0.5 + j);
        }
    }
    for (int i = 0; i < 6; ++i)
        I(i);
    for (int i = 0; i < 12; ++i)
        I(i);
    if (v_ >= 234)
        for (int i = 0; i < 12; ++i) {
            D(15000.0 - i), D(20.0 + i);
            I(24), I(36), I(2);
        }
    I(1);
    const int c = v_ >= 255 ? 6 : 1;
    for (int i = 0; i < c; ++i)
        Curve(9, 1.0, 2.0);
    // Gated at 214 because an older Curve call would write five bands, not four.
    if (v_ >= 214)
        for (int i = 0; i < c; ++i)
            Curve(4, -90.0, 2.0);
    if (v_ >= 234)
        for (int i = 0; i < c; ++i)
            Section(2, 1, 70.0 + i, 1.0, 2.0, 0.0, 30.0);
    if (v_ >= 288)
        for (int i = 0; i < c; ++i)
            Graphic(1.0);
}

void BodyFixture::Position(int p) {
    I(1), I(p), I(2);
    if (v_ >= 220) {
        for (int r : {1, 20, 31, 31})
            I(r);
    } else {
        for (int r : {0, 5, 9})
            I(r); // old codes of roles 1, 20 and 25
    }
    for (int m = 0; m < 8; ++m)
        Slot(p, m);
}

// The position number is unused: the subwoofer positions get the same bytes as the others, and the
// tests expect the reader to treat them differently.
void BodyFixture::Slot(int, int m) {
    I(0), I(1);
    if (v_ >= 214) {
        for (int i = 0; i < 13; ++i)
            Section(i == 0 ? 0 : i == 12 ? 1 : 2, 1, kCentres13[i] * 1.05, 0.5 * i - 3.0, 3.0, -45.0, 30.0);
    } else {
        // Eleven sections, without 10 and 11. The last one keeps index 12, so its frequency stays
        // 16800 and its gain 0.5 * 12 - 3 = 3.
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12})
            Section(i == 0 ? 0 : i == 12 ? 1 : 2, 1, kCentres13[i] * 1.05, 0.5 * i - 3.0, 2.5, 0, 0);
    }
    if (v_ >= 288)
        Graphic(-1.0 + m);
    if (v_ >= 168) {
        I(1);
        Curve(9, 1.0, 2.0);
    }
}

// The old tables are older codes for the same groups and roles, entry by entry, so one set of
// expectations serves both forms. Output 7 writes 32 and 3, or 16 and 1 before 220.
void BodyFixture::Output(int o) {
    static const int kGroups[6] = {0, 32, 64, 96, 128, 160};
    static const int kOldGroups[6] = {0, 16, 32, 48, 64, 80};
    static const int kRoles[3] = {1, 3, 20};
    static const int kOldRoles[3] = {0, 1, 5};
    I(1), I(o == 2), I(0), I(o == 2), I(0), I(o % 13);
    if (v_ >= 220) {
        I(kGroups[o % 6]), I(kRoles[o % 3]);
    } else {
        I(kOldGroups[o % 6]), I(kOldRoles[o % 3]);
    }
    I(1), I(1), I(1); // channel flag, switches A and B
    for (int m = 0; m < 8; ++m)
        OutputBlock(m);
}

void BodyFixture::OutputBlock(int m) {
    I(0), I(7), I(0);
    D(kOutputLevel - m);
    if (v_ >= 214)
        I(3);
    if (v_ >= 260)
        I(4);
    if (v_ >= 265) {
        for (int f : {0, 1, 0, 1, 0, 0, 1, 0, 1, 0})
            I(f);
    } else if (v_ >= 255) {
        for (int f : {0, 0, 0, 1, 0, 1, 0})
            I(f);
    }
    I(0), I(3), I(18), I(24);
    D(3000.0 + m), D(300.0 + m);
    I(1);
    I(2), I(24), I(36);
    D(4000.0), D(400.0 + m);
    I(0);
    if (v_ >= 220)
        I(0);
    I(100), I(200), I(-10);
}

void BodyFixture::Wifi() {
    I(1), I(2);
    const uint8_t address[4] = {192, 168, 1, 1};
    Raw(address, 4);
    I(23000);
    for (int i = 0; i < 4; ++i)
        I(i + 1);
    I(5);
    I(0), I(0), I(0);
    char name[34] = "DIRECT-GO-FIXTURE";
    char key[10] = {'k', 'e', 'y', '1', '2', '3', '4', '5', '6', '7'};
    // The whole arrays are written, zero padding included, so each text takes a fixed 34 bytes.
    // From 290 on the key thus starts 10 + 34 + 34 = 78 bytes before the end of the body, where
    // the round-trip test looks for it.
    Raw(name, sizeof name);
    Raw(key, sizeof key);
    if (v_ < 290)
        Zeros(44);
    char text[34] = "text";
    Raw(text, sizeof text);
    Raw(text, sizeof text);
}
