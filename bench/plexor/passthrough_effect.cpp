// A pass-through effect: one audio input copied to one audio output.

#include <cstring>
#include <new>

#include "plexor/effect/qxeffect.h"

#define EFFECT_API extern "C" __attribute__((visibility("default")))

namespace {

// The host sees only the address of base, and Destroy casts it back, so base has to stay at the
// start of the struct.
struct PassThrough {
    QXEffect base;
};

QXEffect* Destroy(QXEffect* e, uint32_t flags) {
    if (flags & 1)
        delete reinterpret_cast<PassThrough*>(e);
    return e;
}

// Copies as many doubles as the output pin's count. With either buffer null it copies nothing and
// still returns 1.
int32_t Process(QXEffect*, PinRecord** in, PinRecord** out, const FrameDescriptor*) {
    if (in[0]->buffer && out[0]->buffer)
        std::memcpy(out[0]->buffer, in[0]->buffer, sizeof(double) * static_cast<size_t>(out[0]->count));
    return 1;
}

// Direction 0 is the input, which must be connected, and 1 the output, which need not be. Only
// index 0 exists; other requests get -1 and leave r untouched.
int32_t GetPinInfo(QXEffect*, int32_t index, int32_t direction, PinRecord* r) {
    if (index != 0 || direction < 0 || direction > 1)
        return -1;
    r->flags = PIN_FMT_AUDIO;
    r->mustBeConnected = direction == 0;
    return direction;
}

// Starting from the base table keeps the default for every operation not replaced here.
QXEffectOps MakeOps() {
    QXEffectOps ops = QXEffectBaseOps();
    ops.Destroy = Destroy;
    ops.Process = Process;
    ops.GetPinInfo = GetPinInfo;
    return ops;
}

const QXEffectOps g_ops = MakeOps();

} // namespace

EFFECT_API void GetInfoEffect(char* name, uint32_t* id, EffectInfo* info) {
    std::strcpy(name, "Pass");
    *id = 1;
    if (info)
        info->inputs = info->outputs = 1;
}

EFFECT_API QXEffect* LoadEffect(HostCallback host, void* context, intptr_t word) {
    // The nothrow form turns a failed allocation into a null return, so no exception crosses the C
    // interface.
    auto* e = new (std::nothrow) PassThrough{};
    if (e)
        QXEffectInit(&e->base, &g_ops, host, context, word);
    return e ? &e->base : nullptr;
}
