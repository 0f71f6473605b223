#pragma once
// Decoding the reply of every read: each a function of the reply bytes and, where the layout
// depends on it, the unit's build, free of I/O. DeviceProtocol's reads run the transaction
// and hand the reply here; tests feed them golden reply bytes. Outputs are written as the
// read documents them in device_protocol.h; fields a build does not send keep their values
// unless said otherwise.

#include "device/protocol/device_protocol.h"
#include "device/protocol/reply.h"

#include <array>
#include <cstdint>

namespace device {

// The build reaches the feature's minimum build (DeviceProtocol::MinBuildForFeature).
bool BuildHasFeature(unsigned build, int feature);

// ---- status and identity ----

// 0xF2. The build that shapes the rest is the reply's own (version[3]).
struct DeviceStatusReply {
    int bootLoader = 0;
    std::array<int, 4> version{};
    std::array<int, 4> imageVersion{};
    char serial[15] = {};
    int firmwareType = 0;
    int memoryPage = 0;
    int currentMemory = 0;
};
DeviceStatusReply DecodeDeviceStatus(const ReplyBytes& r);
// 0xF4: the option level, -1 for a combination the unit should not send.
int DecodeOptionLevel(const ReplyBytes& r);
// 0xD4. Replies of builds 147 to 235 end at byte 14 and leave s->statusValue as it was.
void DecodeChannelStatus(const ReplyBytes& r, unsigned build, UnitStatusBlock* s,
                         std::array<int, 4>* remoteVersion, int* remotePresent);
// 0xF1
int DecodeStoredFlag(const ReplyBytes& r);
// 0xD3
int DecodeActiveSource(const ReplyBytes& r);
// 0xFC
int DecodePowerOnHiLevel(const ReplyBytes& r);
// 0xFD
void DecodeMemoryTable(const ReplyBytes& r, unsigned build, MemoryBank* bank);
// 0xFE
void DecodePowerDelay(const ReplyBytes& r, int* value1, int* value2);

// ---- sources and inputs ----

// 0xD2
void DecodeSourceSettings(const ReplyBytes& r, InputEq* const sources[4]);
// 0xDD
void DecodeInputConfig(const ReplyBytes& r, unsigned build, int* configValue, InputRecord inputs[6]);
// 0xB0. *range changes only for the codes 0..2 (and from build 231).
void DecodeSensitivity(const ReplyBytes& r, unsigned build, double* value, int* range);
// 0xD1
void DecodeInputTable(const ReplyBytes& r, double values[12]);
// 0x98 as the inputs' crossover read.
void DecodeInputCrossovers(const ReplyBytes& r, InputRecord inputs[6]);
// 0x9F
void DecodeCrossovers12(const ReplyBytes& r, BandLimitFilter records[12]);
// 0x99
void DecodeSourceInputPeq(const ReplyBytes& r, unsigned build, int* flagA, int* flagB, int* flagC, int* flagD,
                          PeqCurve* curve9, PeqCurve* curve4, EqSection* extra);
// 0x39
void DecodeSourceInputGeq(const ReplyBytes& r, int* flagA, int* flagB, int* flagD, GraphicEq31* graphic);
// 0x9D: per point frequency, phase, Q, the read's own order (the write 0x8D sends frequency,
// Q, phase); the unit is taken to answer in this order.
// The points change only in the states 0 and 5.
void DecodeFlattener(const ReplyBytes& r, unsigned build, FlattenerPoint sections[4], int* state,
                     int* secondSet);
// 0xDB. The values and bits change only when the reply carries them (byte 1 bit 1).
void DecodeDelays(const ReplyBytes& r, unsigned build, int* flag1, int values[12], int* flag2, int bits[12],
                  int* valueMode);

// ---- outputs and positions ----

// 0xD5
void DecodeChannelMap(const ReplyBytes& r, unsigned build, OutputChannel* const outputs[20], int* firBit,
                      int* passThrough, int channelValues[13], int* graphicMode);
// 0x95
void DecodeChannelLinks(const ReplyBytes& r, int switchA[13], int switchB[13]);
// 0x91, and 0x98 as the FIR crossover read of builds before 231; one of iir and fir is set.
void DecodeCrossover(const ReplyBytes& r, unsigned build, int* eqLink, IirCrossover* iir, FirCrossover* fir,
                     int flags[10], int firUsesIirHighPass);
// 0x93
void DecodeOutputDelay(const ReplyBytes& r, OutputDelay* delay);
// 0x92: the gain in dB.
double DecodeOutputGain(const ReplyBytes& r);
// 0x94
void DecodePositionEq(const ReplyBytes& r, unsigned build, int* flag1, int* flag2, ParametricEq13* eq);
// 0x9E
void DecodeAllPassSection(const ReplyBytes& r, int* flag, SectionRecord* section);
// 0x9B
void DecodePositionPeq(const ReplyBytes& r, unsigned build, PositionSlot* slot);
// 0x34
void DecodePositionGeq(const ReplyBytes& r, int* flag1, int* flag2, GraphicEq31* graphic);

// ---- memories and shared settings ----

// 0xD7
void DecodeMasterLevels(const ReplyBytes& r, double* level1, double* level2);
// 0xD6
void DecodeEqEnable(const ReplyBytes& r, int* enable, int* mode);
// 0x3C
void DecodeMemoryGeq(const ReplyBytes& r, int* curveFlag, GraphicEq31* graphic);
// 0xDC
void DecodePeqCurve(const ReplyBytes& r, unsigned build, int* curveFlag, PeqCurve* curve, EqSection* extra);
// 0x97
void DecodeAutoEqCurve(const ReplyBytes& r, int* mode, PeqCurve* curve);
// 0xD8
void DecodeDynamicEq(const ReplyBytes& r, unsigned build, int* enable, DynamicEq* eq);
// 0xDE
void DecodeBassBoost(const ReplyBytes& r, unsigned build, int* enable, BellPair* pair);
// 0xD9. The unit's option level picks the type of the top bits from build 330.
void DecodeAutoAux(const ReplyBytes& r, unsigned build, int optionLevel, AutoAuxSettings* aux);
// 0xDA
void DecodeGongSignal(const ReplyBytes& r, unsigned build, GongSignalSettings* gong);

// ---- measurement blocks ----

// 0x96: up to 8 values.
void DecodeAutoEqValues(const ReplyBytes& r, double* values, int count);
// 0x9A: the values only when the status is 0.
void DecodeBlock9A(const ReplyBytes& r, double* values, int count, int* status, int* state);
// 0x9C: up to 8 values.
void DecodeBlock9C(const ReplyBytes& r, double* values, int count);

} // namespace device
