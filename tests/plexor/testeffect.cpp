// A small effect library for the graph-manager tests. Its pins and answers follow a
// configuration the test sets before loading; every object records what the host did to it.
// Built in several forms: TEST_EFFECT_DEFPROPS exports QXZETSDefProps instead of GetInfoEffect
// and no UnLoadEffect, TEST_EFFECT_NO_LOAD lacks LoadEffect, TEST_EFFECT_NULL_LOAD creates nothing.

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "plexor/effect/qxeffect.h"
#include "tests/support/testeffect.h"

namespace {

// Provides an effect whose pins, answers and hooks come from a configuration and whose activity
// can be read back by the test. LoadEffect copies g_config into the new object, so the
// configuration has to be set before loading and later changes reach only later objects. The host
// then works through the g_ops table, and the callbacks record what they see in the object's
// state. States belong to g_states and outlive their effects, until TestEffectReset frees them; no
// effect may still be in use at that point, because its callbacks write to its state.
TestEffectConfig g_config;
// Owns the states in loading order; instance n is at index n - 1, and destroyed effects keep their
// place.
std::vector<TestEffectState*> g_states;
// Shared by all instances, so comparing the order values of two effects shows which one was
// processed later.
int g_processCounter = 0;

struct TestEffect {
    // Has to stay the first member: Self turns a QXEffect pointer into a TestEffect pointer
    // without adjusting the address.
    QXEffect base;
    TestEffectConfig config;
    TestEffectState* state;
};

TestEffect* Self(QXEffect* e) {
    return reinterpret_cast<TestEffect*>(e);
}

// Declared outside DeclareParameters so that the addresses given in the options stay valid after
// it returns.
uint32_t g_modeValues[2] = {10, 20};

// Counts before deleting, as the state is reached through the object. Without bit 0 in the flags
// the object stays allocated and only the count changes.
QXEffect* Destroy(QXEffect* e, uint32_t flags) {
    Self(e)->state->destroyed++;
    if (flags & 1)
        delete Self(e);
    return e;
}

// Copies the whole fixed-size array, not just the text, so the caller's buffer must be at least as
// large as config.name.
void GetName(QXEffect* e, char* name) {
    std::memcpy(name, Self(e)->config.name, sizeof Self(e)->config.name);
}
void Start(QXEffect* e) {
    Self(e)->state->starts++;
}
void Stop(QXEffect* e) {
    Self(e)->state->stops++;
}

int32_t Process(QXEffect* e, PinRecord** in, PinRecord** out, const FrameDescriptor*) {
    TestEffectState* s = Self(e)->state;
    s->processCalls++;
    s->order = ++g_processCounter;
    sched_param param{};
    // A pid of 0 means the calling thread, so this records the scheduling of whichever thread the
    // host processes on.
    s->policy = sched_getscheduler(0);
    s->priority = sched_getparam(0, &param) == 0 ? param.sched_priority : 0;
    s->thread = syscall(SYS_gettid);
    const TestEffectConfig& c = Self(e)->config;
    // The hook runs after the call has been counted and before any output is written, even when
    // the configured result is a failure.
    if (c.inProcess)
        c.inProcess(c.hookArg);
    // Any result other than 1 leaves the trace and the output buffers untouched.
    if (c.processResult != 1)
        return c.processResult;
    double first = 0;
    if (c.inputs > 0 && in[0] && in[0]->buffer && (in[0]->flags & PIN_FMT_AUDIO)) {
        first = static_cast<double*>(in[0]->buffer)[0];
        // Once kMaxTrace values are stored, later ones are dropped while processing goes on as
        // usual.
        if (s->traceCount < kMaxTrace)
            s->trace[s->traceCount++] = first;
    }
    // Each output carries the input plus one, so chains show how often data passed.
    for (uint32_t o = 0; o < c.outputs; ++o) {
        if (!out[o] || !out[o]->buffer || !(out[o]->flags & PIN_FMT_AUDIO))
            continue;
        auto* y = static_cast<double*>(out[o]->buffer);
        const double* x =
            c.inputs > 0 && in[0] && in[0]->buffer ? static_cast<double*>(in[0]->buffer) : nullptr;
        // Samples beyond the input's count are taken as 0. An input of 5, 6 and an output of four
        // samples give 6, 7, 1, 1; a second effect in the chain would turn the 5 into 7.
        for (int32_t k = 0; k < out[o]->count; ++k)
            y[k] = (x && k < in[0]->count ? x[k] : 0.0) + 1.0;
    }
    return 1;
}

// Success returns the direction itself, so 0 is a valid answer for an input pin and only -1 means
// that there is no such pin.
int32_t GetPinInfo(QXEffect* e, int32_t index, int32_t direction, PinRecord* r) {
    const TestEffectConfig& c = Self(e)->config;
    if (direction == 0 && index < static_cast<int32_t>(c.inputs)) {
        r->flags = c.inputFlags;
        r->mustBeConnected = c.inputsMustConnect;
    } else if (direction == 1 && index < static_cast<int32_t>(c.outputs)) {
        r->flags = c.outputFlags;
    } else {
        return -1;
    }
    r->count = r->capacity = c.capacity;
    return direction;
}

uint32_t GetWindow(QXEffect* e) {
    return Self(e)->config.window;
}

void SetSampleRate(QXEffect* e, int32_t rate, int32_t streamer) {
    Self(e)->state->sampleRate = rate;
    Self(e)->state->sampleRateStreamer = streamer;
}
void SetFrameSize(QXEffect* e, int32_t frames, int32_t streamer) {
    Self(e)->state->frameSize = frames;
    Self(e)->state->frameSizeStreamer = streamer;
    // Called after the new size is stored, so a hook that reads the state sees the new values.
    if (Self(e)->config.inFrameSize)
        Self(e)->config.inFrameSize(Self(e)->config.hookArg);
}

void PinConnectionChanged(QXEffect* e, int32_t direction, int32_t, uint8_t connected) {
    // The direction indexes a two-element counter array, so other values are turned away first.
    if (direction < 0 || direction > 1)
        return;
    (connected ? Self(e)->state->connected : Self(e)->state->disconnected)[direction]++;
}

int32_t PinFormatChanged(QXEffect* e, int32_t direction, int32_t index, PinRecord* r) {
    Self(e)->state->formatOffers++;
    // Adopting a format means handing the offered record back to the host from inside this
    // callback, so the host is re-entered before it has the return value.
    if (Self(e)->config.adoptFormats)
        QXEffectCallHost(e, direction == 0 ? HOST_SET_INPUT_FORMAT : HOST_SET_OUTPUT_FORMAT, index,
                         reinterpret_cast<intptr_t>(r));
    return 0;
}

int32_t PinFormatInfo(QXEffect* e, int32_t, int32_t, PinLayoutBlock) {
    Self(e)->state->formatInfos++;
    return 0;
}

int32_t OnEvent(QXEffect* e, int32_t kind, int32_t code, intptr_t, intptr_t) {
    if (kind == 1 && code == 1)
        Self(e)->state->preFrames++;
    if (kind == 1 && code == 2)
        Self(e)->state->postFrames++;
    return 0;
}

// Declares three parameters: Gain from -12 to 12, a 16-byte Label, and Mode with two named
// choices. The declarations and blocks are locals passed by address, so they exist only until this
// function returns.
void DeclareParameters(QXEffect* e) {
    ParameterDeclaration d{};
    std::strcpy(d.name, "Gain");
    d.enabled = 1;
    d.type = PARAM_TYPE_DOUBLE;
    d.size = 8;
    d.id = 1;
    QXRangeBlock range{};
    range.header = {PARAM_BLOCK_RANGE, 32};
    range.maximum = 12;
    range.minimum = -12;
    d.block = &range.header;
    QXEffectCallHost(e, HOST_DECLARE_PARAMETER, 1, reinterpret_cast<intptr_t>(&d));

    ParameterDeclaration t{};
    std::strcpy(t.name, "Label");
    t.type = PARAM_TYPE_TEXT;
    t.size = 16;
    t.id = 2;
    // Label carries no block and passes 0 here, where the two declarations with a block pass 1.
    QXEffectCallHost(e, HOST_DECLARE_PARAMETER, 0, reinterpret_cast<intptr_t>(&t));

    QXOption options[2] = {};
    std::strcpy(options[0].text, "Slow");
    // An option points to its value, and the 4-byte size declared below matches these integers:
    // "Slow" stands for 10 and "Fast" for 20.
    options[0].value = &g_modeValues[0];
    std::strcpy(options[1].text, "Fast");
    options[1].value = &g_modeValues[1];
    QXChoiceBlock choice{};
    choice.header = {PARAM_BLOCK_CHOICE, static_cast<int32_t>(sizeof(QXChoiceBlock))};
    choice.count = 2;
    choice.options = options;
    ParameterDeclaration m{};
    std::strcpy(m.name, "Mode");
    m.type = PARAM_TYPE_U32;
    m.size = 4;
    m.id = 3;
    m.block = &choice.header;
    QXEffectCallHost(e, HOST_DECLARE_PARAMETER, 1, reinterpret_cast<intptr_t>(&m));
}

// The size argument is ignored, so the value must hold 8, 16 or 4 bytes for ids 1, 2 and 3. Other
// ids change nothing.
void SetParameter(QXEffect* e, int32_t id, const void* value, int32_t) {
    TestEffectState* s = Self(e)->state;
    if (id == 1)
        std::memcpy(&s->gain, value, 8);
    if (id == 2)
        std::memcpy(s->label, value, 16);
    if (id == 3)
        std::memcpy(&s->mode, value, 4);
    // The host is told only after the value is stored, so a read made from within that call
    // returns the new one.
    if (id == 1 || id == 2 || id == 3)
        QXEffectCallHost(e, HOST_PARAMETER_CHANGED, id, 0);
}

// No buffer size is passed in, so the caller must provide enough room for the id: up to 32 bytes,
// for id 50. An unknown id returns 0 and leaves the buffer alone.
int32_t GetParameter(QXEffect* e, int32_t id, void* buffer) {
    TestEffectState* s = Self(e)->state;
    switch (id) {
    case 1:
        std::memcpy(buffer, &s->gain, 8);
        return 1;
    case 2:
        std::memcpy(buffer, s->label, 16);
        return 1;
    case 3:
        std::memcpy(buffer, &s->mode, 4);
        return 1;
    case 50: {
        // Undeclared, read with the direct flag: four doubles.
        const double values[4] = {1.5, 2.5, 3.5, 4.5};
        std::memcpy(buffer, values, sizeof values);
        return 1;
    }
    default:
        return 0;
    }
}

QXEffectOps MakeOps() {
    // Starting from the base table keeps a working entry for any operation not replaced below.
    QXEffectOps ops = QXEffectBaseOps();
    ops.Destroy = Destroy;
    ops.GetName = GetName;
    ops.Start = Start;
    ops.Process = Process;
    ops.Stop = Stop;
    ops.SetParameter = SetParameter;
    ops.GetParameter = GetParameter;
    ops.GetPinInfo = GetPinInfo;
    ops.GetWindow = GetWindow;
    ops.SetSampleRate = SetSampleRate;
    ops.SetFrameSize = SetFrameSize;
    ops.PinConnectionChanged = PinConnectionChanged;
    ops.PinFormatChanged = PinFormatChanged;
    ops.PinFormatInfo = PinFormatInfo;
    ops.OnEvent = OnEvent;
    ops.DeclareParameters = DeclareParameters;
    return ops;
}

const QXEffectOps g_ops = MakeOps();

void Info(char* name, uint32_t* id, EffectInfo* info) {
    // The ten letters are padded with zeros to 12 bytes, so the text is terminated and the buffer
    // needs at least 12.
    std::strncpy(name, "TestEffect", 12);
    *id = 99;
    // With writeInfo off, the caller's structure keeps whatever it held before, while the name and
    // id are still given.
    if (!info || !g_config.writeInfo)
        return;
    info->inputs = g_config.inputs;
    info->outputs = g_config.outputs;
    info->maskLow = g_config.maskLow;
    info->keepOutputsUnready = g_config.keepOutputsUnready;
}

} // namespace

#ifdef TEST_EFFECT_DEFPROPS
TEST_EFFECT_API void QXZETSDefProps(char* name, uint32_t* id, EffectInfo* info) {
    Info(name, id, info);
}
#else
TEST_EFFECT_API void GetInfoEffect(char* name, uint32_t* id, EffectInfo* info) {
    Info(name, id, info);
}
TEST_EFFECT_API void UnLoadEffect(QXEffect* e) {
    if (e)
        e->ops->Destroy(e, 1);
}
#endif

#ifndef TEST_EFFECT_NO_LOAD
// Returns null if the object cannot be allocated. Otherwise the base is set up first, since the
// optional host call at the end goes through it, and by then the configuration, state and instance
// number are in place too.
TEST_EFFECT_API QXEffect* LoadEffect(HostCallback host, void* context, intptr_t word) {
#ifdef TEST_EFFECT_NULL_LOAD
    (void)host, (void)context, (void)word;
    return nullptr;
#else
    auto* e = new (std::nothrow) TestEffect{};
    if (!e)
        return nullptr;
    QXEffectInit(&e->base, &g_ops, host, context, word);
    e->config = g_config;
    e->state = new TestEffectState{};
    g_states.push_back(e->state);
    // Taken after the push, so numbering starts at 1 for the first effect loaded.
    e->state->instance = static_cast<int>(g_states.size());
    if (g_config.askHostInLoad)
        e->state->hostAnswerInLoad = QXEffectCallHost(&e->base, HOST_GET_STREAM_INFO, 0, 1);
    return &e->base;
#endif
}
#endif

// A null pointer restores the default configuration.
TEST_EFFECT_API void TestEffectConfigure(const TestEffectConfig* config) {
    g_config = config ? *config : TestEffectConfig{};
}
TEST_EFFECT_API TestEffectState* TestEffectGetState(int instance) {
    return instance >= 1 && instance <= static_cast<int>(g_states.size()) ? g_states[instance - 1] : nullptr;
}
// Counts the effects loaded since the last reset, including those already destroyed.
TEST_EFFECT_API int TestEffectCount() {
    return static_cast<int>(g_states.size());
}
TEST_EFFECT_API void TestEffectReset() {
    for (TestEffectState* s : g_states)
        delete s;
    g_states.clear();
    g_config = TestEffectConfig{};
    g_processCounter = 0;
}
