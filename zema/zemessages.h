#pragma once
// Engine messages: the header, the routing block, addresses, shared records, action and
// notification codes. Payloads are little-endian byte blocks with fixed offsets; fields are
// read and written through the accessors below so that no layout depends on struct padding.
//
// Pointer fields inside a payload ("pointer -> +N") are 32-bit slots that hold the byte offset
// of the embedded data from the start of the block that contains them (0 = no data). A
// receiver "re-points" a slot by writing the offset where the data sits in its own copy, and
// reads through SlotData(). The same rule holds for blocks handed back to callers (lists,
// streamer information): their slots count from the start of the returned block.

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- raw field access ----

inline uint32_t GetU32(const void* block, size_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, 4);
    return v;
}
inline void SetU32(void* block, size_t offset, uint32_t v) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &v, 4);
}
inline uint64_t GetU64(const void* block, size_t offset) {
    uint64_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, 8);
    return v;
}
inline void SetU64(void* block, size_t offset, uint64_t v) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &v, 8);
}
inline double GetF64(const void* block, size_t offset) {
    double v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, 8);
    return v;
}
inline void SetF64(void* block, size_t offset, double v) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &v, 8);
}
// Address of the data a slot names, or null for an empty slot.
inline uint8_t* SlotData(void* block, size_t slotOffset) {
    uint32_t at = GetU32(block, slotOffset);
    return at ? static_cast<uint8_t*>(block) + at : nullptr;
}
inline const uint8_t* SlotData(const void* block, size_t slotOffset) {
    uint32_t at = GetU32(block, slotOffset);
    return at ? static_cast<const uint8_t*>(block) + at : nullptr;
}
// Re-points a non-empty slot at dataOffset; an empty slot stays empty.
inline void RepointSlot(void* block, size_t slotOffset, uint32_t dataOffset) {
    if (GetU32(block, slotOffset) != 0)
        SetU32(block, slotOffset, dataOffset);
}

// ---- addresses ----

struct ZeModuleId {
    uint64_t module;  // module number in the low 32 bits; 0 names the station itself
    uint64_t station; // high half host id, low half station number
};
static_assert(sizeof(ZeModuleId) == 16);

struct ZetsId {
    uint64_t zets;      // node number in the low 32 bits; 0 = no node (a streamer channel)
    ZeModuleId manager; // graph manager holding the node
};
static_assert(sizeof(ZetsId) == 24);

inline uint32_t LowPart(uint64_t v) {
    return static_cast<uint32_t>(v);
}
inline uint32_t HighPart(uint64_t v) {
    return static_cast<uint32_t>(v >> 32);
}
inline uint64_t MakeId(uint32_t high, uint32_t low) {
    return (uint64_t{high} << 32) | low;
}

// Same module: low 32 bits of the module ids and the whole station ids equal.
inline bool SameModule(const ZeModuleId& a, const ZeModuleId& b) {
    return LowPart(a.module) == LowPart(b.module) && a.station == b.station;
}
inline bool IsZero(const ZeModuleId& a) {
    return a.module == 0 && a.station == 0;
}

inline ZeModuleId GetModuleId(const void* block, size_t offset) {
    ZeModuleId id;
    std::memcpy(&id, static_cast<const uint8_t*>(block) + offset, sizeof id);
    return id;
}
inline void SetModuleId(void* block, size_t offset, const ZeModuleId& id) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &id, sizeof id);
}
inline ZetsId GetZetsId(const void* block, size_t offset) {
    ZetsId id;
    std::memcpy(&id, static_cast<const uint8_t*>(block) + offset, sizeof id);
    return id;
}
inline void SetZetsId(void* block, size_t offset, const ZetsId& id) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &id, sizeof id);
}

// ---- message header (stays in the process: the payload pointer has the native width) ----

enum : uint8_t {
    KIND_ACTION = 1,
    KIND_PERMS = 2,
    KIND_ANSWER = 3,
    KIND_NOTIFY = 4,
    KIND_WINDOW_MESSAGE = 5,
    KIND_RESERVED = 6, // sent by nothing in the engine; modules acknowledge it unread
};

struct ZeMessageHeader {
    uint8_t kind;
    uint8_t reserved[3];
    uint32_t requestId;
    uint32_t size; // payload bytes
    uint32_t code;
    void* payload;
};
static_assert(offsetof(ZeMessageHeader, requestId) == 4);
static_assert(offsetof(ZeMessageHeader, size) == 8);
static_assert(offsetof(ZeMessageHeader, code) == 12);
static_assert(offsetof(ZeMessageHeader, payload) == 16);

// Some receivers read the whole first word as the kind; only its low byte counts.
inline uint32_t KindWord(const ZeMessageHeader& h) {
    uint32_t w;
    std::memcpy(&w, &h, 4);
    return w;
}

// ---- routing block: the first 56 bytes of every request and answer payload ----

namespace routing {
constexpr size_t kAsync = 0;
constexpr size_t kSource = 8;
constexpr size_t kTarget = 24;
constexpr size_t kTargetModule = 24;
constexpr size_t kTargetStation = 32;
constexpr size_t kReplyTo = 40;
constexpr size_t kReplyToStation = 48;
constexpr size_t kSize = 56;
} // namespace routing

inline void WriteRouting(void* payload, uint32_t async, const ZeModuleId& source, const ZeModuleId& target,
                         const ZeModuleId& replyTo) {
    SetU32(payload, routing::kAsync, async);
    SetModuleId(payload, routing::kSource, source);
    SetModuleId(payload, routing::kTarget, target);
    SetModuleId(payload, routing::kReplyTo, replyTo);
}

// ---- shared records (byte layouts) ----

// Endpoint, 40 bytes: one end of a connection.
namespace endpoint {
constexpr size_t kDirection = 0, kIndex = 4, kZets = 8, kStreamerMask = 32, kSize = 40;
}
// ConnectionHandle, 24 bytes.
namespace connection_handle {
constexpr size_t kModule = 0, kConnectionId = 16, kSize = 24;
}
constexpr size_t kConnectionInfoSize = 104;
// ZetsInfo, 40 bytes; the two text slots count from the payload start.
namespace zets_info {
constexpr size_t kExists = 0, kUser1 = 8, kUser2 = 16, kInputs = 24, kOutputs = 28, kPath = 32, kName = 36,
                 kSize = 40;
}
// StationListEntry, 16 bytes.
namespace station_list_entry {
constexpr size_t kStation = 0, kReceiverReady = 8, kSenderReady = 12, kSize = 16;
}
// RegistrationRecord, 32 bytes followed by the subject's address.
namespace registration {
constexpr size_t kClass = 0, kSubjectSize = 4, kSubject = 8, kCode = 12, kListener = 16, kSubjectData = 32,
                 kSize = 32;
}
enum : uint32_t { REG_CLASS_MODULE = 1, REG_CLASS_ZETS = 2, REG_CLASS_STATION = 3 };

// Notification record: first 40 bytes.
namespace notify_record {
constexpr size_t kCode = 0, kSource = 8, kTarget = 24, kTargetModule = 24, kTargetStation = 32, kFields = 40,
                 kMinSize = 40;
}
// NTF_PARAMETER_CHANGED record: 80 bytes followed by the value.
namespace parameter_changed {
constexpr size_t kParamId = 40, kZets = 48, kValue = 72, kValueSize = 76, kSize = 80;
}
constexpr size_t kRtWatchInfoSize = 304;
constexpr size_t kReportBlockSize = 1184; // node and connection report blocks (2048 to 2053)
constexpr size_t kReportPayloadSize = 2304;
constexpr size_t kWideTextChars = 260;
constexpr size_t kWideTextBytes = 520;

// ---- action codes ----

enum : uint32_t {
    ACT_ADD_ZETS = 1,
    ACT_REMOVE_ZETS = 2,
    ACT_CONNECT = 3,
    ACT_DISCONNECT = 4,
    ACT_SET_ZETS_INFO = 5,
    ACT_REMOVE_ALL_ZETS = 6,
    ACT_GET_ZETS_INFO = 7,
    ACT_SET_PARAMETER = 8,
    ACT_GET_PARAMETER = 9,
    ACT_GETUIMODULE = 12,
    ACT_SET_STREAMER_INFO = 18,
    ACT_GET_STREAMER_INFO = 19,
    ACT_SET_FRAMESIZE = 20,
    ACT_SET_SAMPLERATE = 21,
    ACT_GET_FRAMESIZE = 22,
    ACT_GET_SAMPLERATE = 23,
    ACT_GET_NUM_IO = 26,
    ACT_GET_CONNECTION = 28,
    ACT_START_STREAMING = 29,
    ACT_STOP_STREAMING = 30,
    ACT_GET_LATENCY = 31,
    ACT_GETSTATIONLIST = 32,
    ACT_GET_MODULE_LIST = 34,
    ACT_GET_ZETS_LIST = 36,
    ACT_ADD_ZEMODULE = 40,
    ACT_REMOVE_ZEMODULE = 41,
    ACT_USER_MESSAGE = 45,
    ACT_GET_RTWATCH_INFO = 70,
    ACT_GET_RTWATCH_LIST = 71,
    ACT_LISTEN_PARAMETER = 72,
    ACT_OPEN_STREAMER_DIALOG = 384,
    ACT_OPEN_ZETS_DIALOG = 385,
    ACT_ADD_NOTIFICATION = 386,
    ACT_REMOVE_NOTIFICATION = 387,
    ACT_IS_STREAMING = 515,
    ACT_MODULE_ADD_REGISTRATION = 4096,
    ACT_ADD_ZARAZ_TO_STREAMER = 4098,
    ACT_NOTIFY = 8192,
    ACT_RELEASE_ANSWER = 16384,
    ACT_ADD_HOST_MODULE = 16385,
};

// ---- notification codes ----

enum : uint32_t {
    TEST_CONNECTION = 16,
    STATION_BIRTH = 0x8080,
    STATION_DEATH = 0x8081,
    NEW_DISCOVERER = 0x8082,
    NTF_STATION_READY = 1035,
    NTF_STATION_DEATH = 1036,
    NTF_ADD_ZEMODULE = 1038,
    NTF_REMOVE_ZEMODULE = 1039,
    NTF_PARAMETER_CHANGED = 1040,
    NTF_ZETS_ADDED = 2048,
    NTF_ZETS_REMOVED = 2049,
    NTF_ZETS_CHANGED = 2050,
    NTF_CONNECTION_ADDED = 2051,
    NTF_CONNECTION_REMOVED = 2052,
    NTF_ZETS_DIALOG = 2053,
    NTF_PIN_FORMAT_CHANGED = 2054,
    NTF_PARAMETER_DECLARED = 2056,
    NTF_PARAMETER_UPDATED = 2057,
    NTF_PARAMETER_REMOVED = 2058,
    NTF_PIN_ADDED = 2059,
    NTF_PIN_REMOVED = 2060,
    NTF_PIN_COUNT_CHANGED = 2061,
    NTF_STREAMER_FRAMESIZE_CHANGED = 2062,
    NTF_STREAMER_RATE_CHANGED = 2063,
    NTF_STREAMER_CHANNELS_CHANGED = 2064,
    NTF_STREAMING_STARTED = 2065,
    NTF_STREAMING_STOPPED = 2066,
    NTF_STREAMER_EVENT = 2067,
};

// Module kinds (ZeModuleInfo +36).
enum : uint32_t {
    ZEMODULE_KIND_REPORTS = 1, // may send 2048 to 2053 as actions
    ZEMODULE_KIND_GRAPH_MANAGER = 2,
    ZEMODULE_KIND_STREAMER = 4,
    ZEMODULE_KIND_HOST = 0x400,
};

// Answer payload that a synchronous requester receives; a request's payload is copied by the
// engine, so the requester may free its own at once.

// ---- the action table ----

enum class ActionHandler : uint8_t { GraphManager, GraphOrStreamer, Streamer, Engine, AnyModule, Target };

struct ActionInfo {
    uint32_t code;
    const char* name;
    ActionHandler handler;
    uint32_t requestSize; // fixed part; variable requests add their data
    uint32_t answerSize;  // fixed part; 0 = no answer
    uint32_t answerCode;  // code carried by the answer header; 0 = no answer
};

// Row of the table for a code, or null for a code without a row.
const ActionInfo* FindAction(uint32_t code);
// Every row, in code order.
const ActionInfo* ActionTable(size_t* count);
// Code carried by the answer of a request with this code (the request's own code for most).
uint32_t AnswerCodeFor(uint32_t code);

// Minimum size of a delivered notification record, 40 for codes without their own.
uint32_t MinNotificationSize(uint32_t code);
