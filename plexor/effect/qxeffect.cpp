/*
 * Supplies the default operations of an effect and the path from an effect to its host. An effect
 * copies the base table, replaces the entries it implements and passes its own table to
 * QXEffectInit, which must run before the host can be called. The pin count operations are
 * forwarded to the host through QXEffectCallHost, while the remaining defaults, apart from
 * Destroy, do nothing and return a fixed value or none.
 */
#include "plexor/effect/qxeffect.h"

#include <cstdlib>

namespace {

// Without bit 0 the memory stays with the caller. After a free the returned pointer must not be
// dereferenced.
QXEffect* BaseDestroy(QXEffect* e, uint32_t flags) {
    if (flags & 1)
        std::free(e);
    return e;
}
void BaseGetName(QXEffect*, char*) {}
void BaseStart(QXEffect*) {}
// Reports 1 without reading inputs or writing outputs.
int32_t BaseProcess(QXEffect*, PinRecord**, PinRecord**, const FrameDescriptor*) {
    return 1;
}
void BaseStop(QXEffect*) {}
uint8_t BaseGetPinName(QXEffect*, int32_t, int32_t, char*) {
    return 0;
}
int32_t BaseGetNumInputs(QXEffect* e) {
    return QXEffectCallHost(e, HOST_GET_NUM_INPUTS, 0, 0);
}
int32_t BaseGetNumOutputs(QXEffect* e) {
    return QXEffectCallHost(e, HOST_GET_NUM_OUTPUTS, 0, 0);
}
int32_t BaseSetNumInputs(QXEffect* e, int32_t count, const PinRecord* record) {
    return QXEffectCallHost(e, HOST_SET_NUM_INPUTS, count, reinterpret_cast<intptr_t>(record));
}
int32_t BaseSetNumOutputs(QXEffect* e, int32_t count, const PinRecord* record) {
    return QXEffectCallHost(e, HOST_SET_NUM_OUTPUTS, count, reinterpret_cast<intptr_t>(record));
}
void BaseSetParameter(QXEffect*, int32_t, const void*, int32_t) {}
int32_t BaseGetParameter(QXEffect*, int32_t, void*) {
    return 0;
}
int32_t BaseGetPinInfo(QXEffect*, int32_t, int32_t, PinRecord*) {
    return 0;
}
uint32_t BaseGetWindow(QXEffect*) {
    return 0;
}
int32_t BaseReserved14(QXEffect*, int32_t) {
    return 0;
}
int32_t BaseReserved15(QXEffect*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
    return 1;
}
int32_t BaseReserved16(QXEffect*, intptr_t, intptr_t) {
    return 1;
}
void BaseReserved17(QXEffect*) {}
void BaseReserved18(QXEffect*) {}
void BaseSetSampleRate(QXEffect*, int32_t, int32_t) {}
void BaseSetFrameSize(QXEffect*, int32_t, int32_t) {}
void BasePinConnectionChanged(QXEffect*, int32_t, int32_t, uint8_t) {}
int32_t BasePinFormatChanged(QXEffect*, int32_t, int32_t, PinRecord*) {
    return 0;
}
int32_t BasePinFormatInfo(QXEffect*, int32_t, int32_t, PinLayoutBlock) {
    return 0;
}
int32_t BaseOnEvent(QXEffect*, int32_t, int32_t, intptr_t, intptr_t) {
    return 0;
}
void BaseDeclareParameters(QXEffect*) {}

// Entries are matched by position, so their order must follow QXEffectOps. Swapping two of the
// same type, such as BaseStart and BaseStop, would still compile.
const QXEffectOps kBaseOps = {
    BaseDestroy,
    BaseGetName,
    BaseStart,
    BaseProcess,
    BaseStop,
    BaseGetPinName,
    BaseGetNumInputs,
    BaseGetNumOutputs,
    BaseSetNumInputs,
    BaseSetNumOutputs,
    BaseSetParameter,
    BaseGetParameter,
    BaseGetPinInfo,
    BaseGetWindow,
    BaseReserved14,
    BaseReserved15,
    BaseReserved16,
    BaseReserved17,
    BaseReserved18,
    BaseSetSampleRate,
    BaseSetFrameSize,
    BasePinConnectionChanged,
    BasePinFormatChanged,
    BasePinFormatInfo,
    BaseOnEvent,
    BaseDeclareParameters,
};

} // namespace

const QXEffectOps& QXEffectBaseOps() {
    return kBaseOps;
}

// The table is kept by pointer, not copied, so it must live as long as the effect.
void QXEffectInit(QXEffect* e, const QXEffectOps* ops, HostCallback host, void* hostContext, intptr_t word) {
    e->ops = ops;
    e->host = host;
    e->flag = 0;
    e->word0 = 0;
    e->word1 = 0;
    e->hostContext = hostContext;
    e->loadWord = word;
    e->version = 2;
}

// A 0 can also be the host's own answer, so callers cannot tell a missing host from, for example,
// a count of zero pins.
int32_t QXEffectCallHost(QXEffect* e, int32_t opcode, int32_t index, intptr_t value) {
    if (!e || !e->host)
        return 0;
    return e->host(e, opcode, index, value);
}
