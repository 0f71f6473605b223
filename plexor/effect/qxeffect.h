#pragma once
// The effect contract: what a graph manager and an effect library exchange. A library exports
// GetInfoEffect (or QXZETSDefProps), LoadEffect and optionally UnLoadEffect; the effect object
// starts with a QXEffect whose first field points at its table of 26 operations, and the effect
// reaches its host through one callback.
//
// Everything here stays inside one process, so records carry native pointers (64-bit build):
//   PinRecord            64 bytes: 8-byte buffer pointer, then the 56 bytes that follow the
//                        4-byte buffer word of the 60-byte form (every later offset + 4).
//   ParameterDeclaration 304 bytes: the 300-byte form with an 8-byte block pointer at 296.
//   QXChoiceBlock        24 bytes (kind 2; its size word says 24): count, then an 8-byte
//                        pointer to the options. The 16-byte form exists only inside
//                        notification records.
//   QXOption             288 bytes: text, then an 8-byte pointer at 280.
// Records that travel in engine messages (notifications, parameter information) are written in
// the 32-bit forms by the graph manager; see PinRecordToWire and friends in the graph manager.

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- pins ----

enum : uint32_t {
    PIN_FMT_COUNTED = 0x0001,
    PIN_FMT_AUDIO = 0x0002,
    PIN_FMT_INT32 = 0x0004,
    PIN_FMT_INT16 = 0x0008,
    PIN_FMT_BYTE = 0x0010,
    PIN_FMT_FLOAT = 0x0020,
    PIN_FMT_DOUBLE = 0x0040,
    PIN_FMT_SINGLE = 0x0100,
    PIN_FMT_BLOCK = 0x1000,
};

// Shape of a block pin's elements; compared and copied as a whole.
struct PinLayoutBlock {
    uint8_t blockFlag; // set by the graph manager on PIN_FMT_BLOCK pins
    uint8_t reserved0[3];
    uint32_t columns;
    uint32_t rows;
    uint32_t secondSize;
    uint32_t bytesPerColumnElement;
    uint32_t explicitElementSize;
    uint8_t explicitSizeFlag;
    uint8_t reserved1[11];
};

// One pin as effects and the graph manager describe it.
struct PinRecord {
    void* buffer; // one frame; set by the graph manager only, null in every copy handed out
    uint32_t flags;
    uint8_t mustBeConnected; // the node runs only while this pin is connected
    uint8_t reserved0[3];
    int32_t count;    // elements of one frame as the effect states it
    int32_t capacity; // elements the buffer holds
    uint8_t reserved1[4];
    PinLayoutBlock layout;
};

// Handed to Process with the pin arrays.
struct FrameDescriptor {
    uint32_t streamerId; // low word of the graph's streamer id
    uint32_t reserved;
    double frameTime;
};

// ---- parameters ----

enum : int32_t {
    PARAM_TYPE_U8 = 1,
    PARAM_TYPE_I16 = 2,
    PARAM_TYPE_U16 = 3,
    PARAM_TYPE_I32 = 4,
    PARAM_TYPE_U32 = 5,
    PARAM_TYPE_FLOAT = 6,
    PARAM_TYPE_DOUBLE = 7,
    PARAM_TYPE_TEXT = 8,
    PARAM_TYPE_SWITCH = 9,
    PARAM_TYPE_PIN = 10,
};

enum : int32_t {
    PARAM_BLOCK_RANGE = 1,
    PARAM_BLOCK_CHOICE = 2,
    PARAM_BLOCK_BUTTON = 3,
    PARAM_BLOCK_SWITCH = 4,
    PARAM_BLOCK_LIMITS = 5,
};

// Every value description block starts with these two words.
struct QXBlockHeader {
    int32_t kind;
    int32_t size;
};

struct QXRangeBlock { // kind 1, 32 bytes
    QXBlockHeader header;
    uint8_t flag;
    uint8_t reserved[7];
    double maximum;
    double minimum;
};

struct QXOption { // 288 bytes
    char text[280];
    uint32_t* value; // the option's value word, in the effect's memory
};

struct QXChoiceBlock { // kind 2, 24 bytes
    QXBlockHeader header;
    uint32_t count;
    uint32_t reserved;
    QXOption* options;
};

struct QXButtonBlock { // kind 3, 296 bytes
    QXBlockHeader header;
    char text[288];
};

struct QXSwitchBlock { // kind 4, 572 bytes
    QXBlockHeader header;
    char onText[280];
    char offText[284];
};

struct QXLimitsBlock { // kind 5, 40 bytes
    QXBlockHeader header;
    double maximum;
    double minimum;
    uint8_t reserved[16];
};

struct ParameterDeclaration {
    char name[280];
    uint8_t enabled;
    uint8_t flag2; // carried, not interpreted
    uint8_t reserved[2];
    int32_t type;
    int32_t size; // value bytes
    int32_t id;
    QXBlockHeader* block; // value description, or null
};

// Update flags of HOST_UPDATE_PARAMETER.
enum : uint32_t {
    PARAM_UPDATE_NAME = 0x01,
    PARAM_UPDATE_ENABLED = 0x02,
    PARAM_UPDATE_FLAG2 = 0x04,
    PARAM_UPDATE_TYPE = 0x08,
    PARAM_UPDATE_BLOCK = 0x10,
};

// ---- effect information written by GetInfoEffect ----

struct EffectInfo {
    uint32_t inputs; // pins to create when the effect creates none itself
    uint32_t outputs;
    int32_t maskHigh; // high word of the streamer-id mask the effect serves
    int32_t reserved;
    int32_t maskLow;            // low word, sign-extended before the high word is put in place
    uint8_t keepOutputsUnready; // non-zero: the host does not mark outputs ready after Process
    uint8_t reserved1[3];
};

// The streamer-id mask an EffectInfo describes.
inline uint64_t EffectInfoMask(const EffectInfo& info) {
    uint64_t low = static_cast<uint64_t>(static_cast<int64_t>(info.maskLow));
    return (uint64_t{static_cast<uint32_t>(info.maskHigh)} << 32) | low;
}

// ---- host callback ----

struct QXEffect;

// (effect, opcode, index, value): value carries a pointer or a plain word as the opcode says.
typedef int32_t (*HostCallback)(QXEffect* effect, int32_t opcode, int32_t index, intptr_t value);

enum : int32_t {
    HOST_SET_NUM_INPUTS = 2,
    HOST_SET_NUM_OUTPUTS = 3,
    HOST_SET_INPUT_FORMAT = 6,
    HOST_SET_OUTPUT_FORMAT = 7,
    HOST_GET_INPUT_PIN = 8,
    HOST_GET_OUTPUT_PIN = 9,
    HOST_GET_LATENCY = 10,
    HOST_GET_STREAM_INFO = 11,
    HOST_GET_NODE_ID = 15,
    HOST_GET_SAMPLE_KIND = 17,
    HOST_INSERT_INPUT_PIN = 18,
    HOST_INSERT_OUTPUT_PIN = 19,
    HOST_REMOVE_OUTPUT_PIN = 20,
    HOST_REMOVE_INPUT_PIN = 21,
    HOST_IS_RUNNING = 22,
    HOST_DECLARE_PARAMETER = 27,
    HOST_REMOVE_PARAMETER = 28,
    HOST_PARAMETER_CHANGED = 29,
    HOST_UPDATE_PARAMETER = 30,
    HOST_GET_NUM_INPUTS = 129,
    HOST_GET_NUM_OUTPUTS = 130,
    HOST_LOCK = 131,
    HOST_UNLOCK = 132,
};

// ---- the effect object and its operations, in slot order ----

struct QXEffectOps {
    QXEffect* (*Destroy)(QXEffect* e, uint32_t flags); // bit 0: free the memory
    void (*GetName)(QXEffect* e, char* name261);
    void (*Start)(QXEffect* e);
    int32_t (*Process)(QXEffect* e, PinRecord** inputs, PinRecord** outputs, const FrameDescriptor* frame);
    void (*Stop)(QXEffect* e);
    uint8_t (*GetPinName)(QXEffect* e, int32_t index, int32_t direction, char* name);
    int32_t (*GetNumInputs)(QXEffect* e);
    int32_t (*GetNumOutputs)(QXEffect* e);
    int32_t (*SetNumInputs)(QXEffect* e, int32_t count, const PinRecord* record);
    int32_t (*SetNumOutputs)(QXEffect* e, int32_t count, const PinRecord* record);
    void (*SetParameter)(QXEffect* e, int32_t id, const void* value, int32_t word);
    int32_t (*GetParameter)(QXEffect* e, int32_t id, void* buffer);
    int32_t (*GetPinInfo)(QXEffect* e, int32_t index, int32_t direction, PinRecord* record);
    uint32_t (*GetWindow)(QXEffect* e);
    int32_t (*Reserved14)(QXEffect* e, int32_t word);
    int32_t (*Reserved15)(QXEffect* e, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    int32_t (*Reserved16)(QXEffect* e, intptr_t, intptr_t);
    void (*Reserved17)(QXEffect* e);
    void (*Reserved18)(QXEffect* e);
    void (*SetSampleRate)(QXEffect* e, int32_t rate, int32_t streamerIdLow);
    void (*SetFrameSize)(QXEffect* e, int32_t frameSize, int32_t streamerIdLow);
    void (*PinConnectionChanged)(QXEffect* e, int32_t direction, int32_t index, uint8_t connected);
    int32_t (*PinFormatChanged)(QXEffect* e, int32_t direction, int32_t index, PinRecord* record);
    int32_t (*PinFormatInfo)(QXEffect* e, int32_t direction, int32_t index, PinLayoutBlock layout);
    int32_t (*OnEvent)(QXEffect* e, int32_t kind, int32_t code, intptr_t first, intptr_t second);
    void (*DeclareParameters)(QXEffect* e);
};

// Base of every effect object. The host finds its node through hostContext.
struct QXEffect {
    const QXEffectOps* ops;
    HostCallback host;
    uint8_t flag;
    uint32_t word0;
    uint32_t word1;
    void* hostContext;
    intptr_t loadWord; // LoadEffect's third argument
    uint32_t version;  // 2
};

// ---- library entry points ----

typedef void (*GetInfoEffectFn)(char* name261, uint32_t* id, EffectInfo* info);
typedef QXEffect* (*LoadEffectFn)(HostCallback host, void* hostContext, intptr_t word);
typedef void (*UnLoadEffectFn)(QXEffect* effect);

} // extern "C"

// The base behaviour of every operation, for effects that replace only some of them:
// QXEffectBaseOps() is the table an effect copies and then overrides. The base Destroy frees
// with free(), so an effect that keeps it allocates its object with malloc().
const QXEffectOps& QXEffectBaseOps();
// Fills the base part of a new effect object.
void QXEffectInit(QXEffect* e, const QXEffectOps* ops, HostCallback host, void* hostContext, intptr_t word);
// Calls the host callback of an effect; 0 without one.
int32_t QXEffectCallHost(QXEffect* e, int32_t opcode, int32_t index, intptr_t value);

static_assert(sizeof(PinLayoutBlock) == 36);
static_assert(sizeof(PinRecord) == 64);
static_assert(offsetof(PinRecord, flags) == 8);
static_assert(offsetof(PinRecord, mustBeConnected) == 12);
static_assert(offsetof(PinRecord, count) == 16);
static_assert(offsetof(PinRecord, capacity) == 20);
static_assert(offsetof(PinRecord, layout) == 28);
static_assert(offsetof(PinLayoutBlock, explicitSizeFlag) == 24);
static_assert(sizeof(EffectInfo) == 24);
static_assert(sizeof(ParameterDeclaration) == 304);
static_assert(offsetof(ParameterDeclaration, type) == 284);
static_assert(offsetof(ParameterDeclaration, id) == 292);
static_assert(offsetof(ParameterDeclaration, block) == 296);
static_assert(sizeof(QXRangeBlock) == 32);
static_assert(sizeof(QXChoiceBlock) == 24);
static_assert(sizeof(QXButtonBlock) == 296);
static_assert(sizeof(QXSwitchBlock) == 572);
static_assert(sizeof(QXLimitsBlock) == 40);
static_assert(sizeof(QXOption) == 288);
static_assert(sizeof(QXEffectOps) == 26 * sizeof(void*));
