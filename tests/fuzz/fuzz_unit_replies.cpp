// The unit's answers: the first byte picks the read, the next two the unit's build, the rest
// is the reply as it arrived. Each reply is decoded into a setup model, and the crossover
// frequencies of 0x98 and 0x9F go on to the measurement maths that turn them into FFT bins.

#include "tests/fuzz/fuzz_driver.h"

#include "device/protocol/read_decode.h"
#include "measure/flattener/flattener_curves.h"
#include "measure/flattener/flattener_math.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "tests/model_setup/setup_recorder.h"

#include <array>
#include <vector>

using namespace device;

namespace {

// Both objects are built on the first call and live until exit, so whatever one reply decodes is
// still there for the next, and a result can depend on earlier inputs. The host is declared first
// because the model holds a pointer to it and must be destroyed before it.
SetupModel& Model() {
    static SetupRecorder host;
    static SetupModel model(&host, 1, 1);
    host.model = &model;
    return model;
}

// The first input byte is an index into this table, not a read code. Each entry has a case in the
// switch below. Reordering or inserting entries changes which read a saved input reaches.
constexpr uint8_t kReads[] = {0xF2, 0xF4, 0xD4, 0xF1, 0xD3, 0xFC, 0xFD, 0xFE, 0xD2, 0xDD, 0xB0, 0xD1, 0x98,
                              0x9F, 0x99, 0x39, 0x9D, 0xDB, 0xD5, 0x95, 0x91, 0x93, 0x92, 0x94, 0x9E, 0x9B,
                              0x34, 0xD7, 0xD6, 0x3C, 0xDC, 0x97, 0xD8, 0xDE, 0xD9, 0xDA, 0x96, 0x9A, 0x9C};

// The measurement maths over a source's crossovers, as the flattener draws them.
void DrawBands(const InputEq& source) {
    // Holds one value for each bin from 0 to half the FFT length, both ends included. It is kept
    // between calls and not cleared.
    static std::vector<double> out(flattener::kFftLength / 2 + 1);
    static const std::vector<double> flat(flattener::kCurvePoints, 1.0);
    // Both 0x98 and 0x9F end here, though each decodes only one of the two crossover sets. The
    // other set is whatever an earlier input left in the model.
    flattener::ComputeMasterDeEq(flat.data(), flattener::BandOf(source.inputs[0]), out.data());
    flattener::ComputeBandLimitMagnitude(flattener::BandOf(source.bandLimits[0]), out.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three bytes are enough: the reply is then empty and still goes to its decoder.
    if (size < 3)
        return 0;
    SetupModel& m = Model();
    const uint8_t read = kReads[data[0] % std::size(kReads)];
    // Low byte first, then reduced to 0..399: 0x4A 0x01 gives 330, and 0xFF 0xFF gives 65535 % 400
    // = 335. Some cases below use data[1] again as a selector, so their choice is tied to the
    // build.
    const unsigned build = static_cast<unsigned>(data[1] | data[2] << 8) % 400;
    const ReplyBytes r(data + 3, size - 3);
    InputEq& s = *m.sources[0];
    OutputChannel& o = *m.outputs[0];
    OutputMemoryBlock& block = o.blocks[0];
    PositionSlot& slot = m.positions[0]->slots[0];
    MemoryPreset& preset = *m.bank->memories[0];
    int a = 0, b = 0, c = 0, d = 0;
    // These arrays go to the decoders without a length, so they must hold the most values a
    // decoder stores.
    int ints[13] = {}, more[13] = {};
    double values[31] = {};
    switch (read) {
    case 0xF2:
        DecodeDeviceStatus(r);
        break;
    case 0xF4:
        DecodeOptionLevel(r);
        break;
    case 0xD4: {
        UnitStatusBlock status{};
        std::array<int, 4> version{};
        DecodeChannelStatus(r, build, &status, &version, &a);
        break;
    }
    case 0xF1:
        DecodeStoredFlag(r);
        break;
    case 0xD3:
        DecodeActiveSource(r);
        break;
    case 0xFC:
        DecodePowerOnHiLevel(r);
        break;
    case 0xFD:
        DecodeMemoryTable(r, build, m.bank.get());
        break;
    case 0xFE:
        DecodePowerDelay(r, &a, &b);
        break;
    case 0xD2: {
        InputEq* const sources[4] = {m.sources[0].get(), m.sources[1].get(), m.sources[2].get(),
                                     m.sources[3].get()};
        DecodeSourceSettings(r, sources);
        break;
    }
    case 0xDD:
        DecodeInputConfig(r, build, &s.inputConfig, s.inputs);
        break;
    case 0xB0:
        DecodeSensitivity(r, build, &s.sensitivities[0], &s.rangeCode);
        break;
    case 0xD1:
        DecodeInputTable(r, s.levels);
        break;
    case 0x98:
        DecodeInputCrossovers(r, s.inputs);
        DrawBands(s);
        break;
    case 0x9F:
        DecodeCrossovers12(r, s.bandLimits);
        DrawBands(s);
        break;
    case 0x99:
        DecodeSourceInputPeq(r, build, &a, &b, &c, &d, s.inputCurves[0].get(), s.allPassCurves[0].get(),
                             s.sections[0].get());
        break;
    case 0x39:
        DecodeSourceInputGeq(r, &a, &b, &c, s.graphics[0].get());
        break;
    case 0x9D:
        DecodeFlattener(r, build, s.inputs[0].flattener1, &a, &b);
        break;
    case 0xDB:
        DecodeDelays(r, build, &a, ints, &b, more, &c);
        break;
    case 0xD5: {
        OutputChannel* outputs[20];
        for (int i = 0; i < 20; ++i)
            outputs[i] = m.outputs[static_cast<size_t>(i)].get();
        DecodeChannelMap(r, build, outputs, &a, &b, m.channelValues, &c);
        break;
    }
    case 0x95:
        DecodeChannelLinks(r, ints, more);
        break;
    case 0x91: {
        // 400 is even, so the modulus keeps the parity and this is bit 0 of data[1]. Bit 1 sets
        // the last argument, so one byte reaches all four combinations: 3 gives the fir block with
        // the flag set. The filter not chosen is passed as null.
        const bool fir = build & 1;
        DecodeCrossover(r, build, &block.eqLink, fir ? nullptr : block.iir.get(),
                        fir ? block.fir.get() : nullptr, ints, data[1] & 2);
        break;
    }
    case 0x93:
        DecodeOutputDelay(r, block.delay.get());
        break;
    case 0x92:
        block.level = DecodeOutputGain(r);
        break;
    case 0x94:
        DecodePositionEq(r, build, &slot.enableValue, &slot.linkFlag, slot.peq.get());
        break;
    case 0x9E: {
        SectionRecord section;
        DecodeAllPassSection(r, &a, &section);
        break;
    }
    case 0x9B:
        DecodePositionPeq(r, build, &slot);
        break;
    case 0x34:
        DecodePositionGeq(r, &a, &b, slot.graphic.get());
        break;
    case 0xD7:
        DecodeMasterLevels(r, &m.bank->masterLevel1, &m.bank->masterLevel2);
        break;
    case 0xD6:
        DecodeEqEnable(r, &preset.eqEnable, &preset.eqMode);
        break;
    case 0x3C:
        DecodeMemoryGeq(r, &preset.graphicSelector, preset.masterGraphic.get());
        break;
    case 0xDC:
        DecodePeqCurve(r, build, &preset.graphicSelector, preset.masterCurve.get(),
                       preset.masterSection.get());
        break;
    case 0x97:
        DecodeAutoEqCurve(r, &preset.bandCurveMode, preset.bandCurves[data[1] % 3].get());
        break;
    case 0xD8:
        DecodeDynamicEq(r, build, &preset.dynamicEqEnable, preset.dynamicEq.get());
        break;
    case 0xDE:
        DecodeBassBoost(r, build, &preset.bassBoostEnable, preset.bassBoost.get());
        break;
    case 0xD9:
        // The third argument runs from -1 to 2, so a negative one is tried as well.
        DecodeAutoAux(r, build, data[1] % 4 - 1, &m.bank->autoAux);
        break;
    case 0xDA:
        DecodeGongSignal(r, build, &m.bank->gong);
        break;
    case 0x96:
        DecodeAutoEqValues(r, values, 1 + data[1] % 8);
        break;
    case 0x9A:
        // The count runs from 1 to 31, and 31 fills the values array exactly. A larger modulus
        // would need a larger array.
        DecodeBlock9A(r, values, 1 + data[1] % 31, &a, &b);
        break;
    case 0x9C:
        DecodeBlock9C(r, values, 1 + data[1] % 8);
        break;
    }
    return 0;
}

namespace fuzz {

std::vector<Input> Seeds() {
    // Each read with a reply of its longest length, zeros and a few plain values.
    std::vector<Input> seeds;
    for (size_t i = 0; i < std::size(kReads); ++i) {
        // Laid out as the entry point takes it apart: table index, build 330 as 0x4A 0x01, then
        // the reply, which opens with the read code itself. The index stays below the table size,
        // so the modulus leaves it unchanged and each read gets one seed.
        Input in = {static_cast<uint8_t>(i), 330 & 0xFF, 330 >> 8, kReads[i]};
        // Every third float from the first is 1000, which makes 15 of the 44.
        for (int k = 0; k < 44; ++k)
            Put(in, k % 3 == 0 ? 1000.0f : 0.0f);
        seeds.push_back(in);
    }
    return seeds;
}

std::vector<std::string> Words() {
    return {};
}

} // namespace fuzz
