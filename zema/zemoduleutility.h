/*
 * Declares the C-linkage calls through which a module manages other modules, graph nodes, pin
 * connections, parameters and streaming, and the senders that report changes back. Ids tie the
 * calls together: adding a node yields a ZetsId that the node calls take, and connecting pins
 * yields a ConnectionHandle whose fields fit the lookup and disconnect calls. The structs are
 * either blocks that travel in a payload or their caller-side forms with real pointers. C linkage
 * leaves parameter types out of the symbol names, so variants need distinct names (Ex,
 * ByStreamer), and a changed parameter list still links against an old library: rebuild both sides
 * together.
 */
#pragma once
// Engine client functions: the only way a module, the host included, asks something of another
// module. Each builds one request, hands it to the engine entry its module object carries and
// turns the answer into a plain result. ctx is the calling module; its address becomes the
// request's source and reply-to. Every function ends with async (0 = wait for the answer) and
// outRequestId (receives the request id of an asynchronous call; may be null). Failures return
// 0, 0.0 or an all-zero address. The engine library exports them; every module library links
// its own copy.

#include <cstdint>

#include "zema/zemadll.h"
#include "zema/zemessages.h"
#include "zema/zemodule.h"

extern "C" {

// Names one connection by module and number together. ZEMa_GetConnection_ById and
// ZEMa_DisconnectPin take the same two values as separate arguments, so keep both fields for later
// use.
struct ConnectionHandle {
    ZeModuleId module;
    uint64_t connectionId;
};
// Pins connectionId to offset 16 (24 - 8). The struct is returned by value across library
// boundaries, so caller and callee must agree on its size.
static_assert(sizeof(ConnectionHandle) == 24);

// The 40-byte node description as it travels (text fields are slots of the payload).
struct ZetsInfo {
    uint32_t exists;
    // Fills bytes 4 to 7, so that user1 starts at offset 8 on an 8-byte boundary. As a named field
    // it can be set to a known value, which compiler padding cannot.
    uint32_t reserved;
    uint64_t user1;
    uint64_t user2;
    uint32_t inputs;
    uint32_t outputs;
    // A 32-bit slot, not a pointer: an address from the sender would mean nothing in the
    // receiver's copy of the payload.
    uint32_t path;
    uint32_t name;
};
// The fields add up without padding: 4 + 4 + 8 + 8 + 4 * 4 = 40, with path at offset 32 and name
// at 36. A new or widened field changes the travelling format, so sender and receiver must change
// together.
static_assert(sizeof(ZetsInfo) == 40);

// ZEMa_GetZetsInfo's result: the texts are new malloc'ed copies the caller frees with
// ZEMa_ReleaseData (null when absent or empty).
struct ZetsInfoOut {
    // The fields from here to outputs match ZetsInfo in order and size, 32 bytes in all. The two
    // structs part after that, where slots become pointers.
    uint32_t exists;
    uint32_t reserved;
    uint64_t user1;
    uint64_t user2;
    uint32_t inputs;
    uint32_t outputs;
    // path and name are separate allocations, so each non-null one has to be released. With 8-byte
    // pointers the struct takes 32 + 16 = 48 bytes, so it cannot be filled by copying the 40-byte
    // ZetsInfo over it.
    char16_t* path;
    char16_t* name;
};

// Device selection for ZEMa_SetStreamerInfo(what 1, sub 0, type 1): travels as the 12-byte
// block {index, name length with its NUL, slot} followed by the name.
struct StreamerDeviceSelect {
    uint32_t index;
    // Counts the terminating NUL: "Out1" gives 5, and the travelling form is then 12 + 5 = 17
    // bytes.
    uint32_t nameLength;
    // Narrow text, unlike the char16_t strings elsewhere in this header. The slot takes this
    // pointer's place in the travelling block.
    const char* name;
};

// ---- requests ----
ZEMA_API ZeModuleId ZEMa_AddZeModule(ZeModule* ctx, const char16_t* path, uint64_t stationId,
                                     uint32_t reserved1, uint32_t reserved2, int32_t async,
                                     uint32_t* outRequestId);
// Takes the id by address, as ZEMa_GetUIModule does, while most calls here take a ZeModuleId by
// value.
ZEMA_API uint32_t ZEMa_RemoveZeModule(ZeModule* ctx, const ZeModuleId* module, int32_t async,
                                      uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_GetUIModule(ZeModule* ctx, const ZeModuleId* module, int32_t async,
                                   uint32_t* outRequestId);
// The answer comes back through outList, so use it after a call with async 0; an asynchronous call
// returns without waiting for the answer.
ZEMA_API uint32_t ZEMa_GetModuleList(ZeModule* ctx, uint64_t stationId, void** outList, uint32_t flags,
                                     int32_t async, uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_GetStationList(ZeModule* ctx, void** outList, uint32_t filter, int32_t async,
                                      uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_ModuleAddRegistration(ZeModule* ctx, ZeModuleId target, int32_t async,
                                             uint32_t* outRequestId);
// Takes the graph manager's module id and returns the new node's own id. Check for the all-zero id
// that marks failure before handing the result to the node calls below, which take a ZetsId and no
// graph manager.
ZEMA_API ZetsId ZEMa_AddZets(ZeModule* ctx, const char16_t* path, ZeModuleId graphManager, int32_t async,
                             uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_RemoveZets(ZeModule* ctx, ZetsId zets, int32_t async, uint32_t* outRequestId);
// Addressed to the graph manager rather than to one node, so no ZetsId is needed.
ZEMA_API uint32_t ZEMa_RemoveAllZets(ZeModule* ctx, ZeModuleId graphManager, int32_t async,
                                     uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_GetZetsList(ZeModule* ctx, ZeModuleId graphManager, void** outList, uint32_t flags,
                                   int32_t async, uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_GetZetsInfo(ZeModule* ctx, ZetsId zets, ZetsInfoOut* outInfo, uint32_t what,
                                   int32_t async, uint32_t* outRequestId);
// Takes the travelling ZetsInfo by value, not the ZetsInfoOut that ZEMa_GetZetsInfo fills. Its
// path and name are 32-bit slots, so the text pointers from a query cannot be carried over into
// them.
ZEMA_API uint32_t ZEMa_SetZetsInfo(ZeModule* ctx, ZetsId zets, ZetsInfo info, uint32_t what, int32_t async,
                                   uint32_t* outRequestId);
// A result of 0 can mean failure as well as a node with no pins in that direction.
ZEMA_API uint32_t ZEMa_GetZetsNumIO(ZeModule* ctx, ZetsId zets, uint32_t direction, int32_t async,
                                    uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_GetStreamerNumIO(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                        uint32_t direction, int32_t async, uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_OpenZetsDialog(ZeModule* ctx, ZetsId zets, int32_t show, uint32_t* outWindow,
                                      int32_t async, uint32_t* outRequestId);
// Has no direction argument, so the order of the two ends is all the caller can express. Keep each
// pin number next to its own node.
ZEMA_API ConnectionHandle ZEMa_ConnectZetsPin(ZeModule* ctx, ZetsId first, uint32_t firstPin, ZetsId second,
                                              uint32_t secondPin, int32_t async, uint32_t* outRequestId);
// One call serves both directions, so direction has to be given along with the pin and the
// channel.
ZEMA_API ConnectionHandle ZEMa_ConnectZetsPinToStreamerIO(ZeModule* ctx, uint32_t direction, ZetsId zets,
                                                          uint32_t zetsPin, uint32_t streamerChannel,
                                                          uint64_t streamerMask, int32_t async,
                                                          uint32_t* outRequestId);
// Both ends are streamer channels, so no ZetsId appears. The channels share one type, and swapping
// them compiles without a warning: input comes first.
ZEMA_API ConnectionHandle ZEMa_ConnectStreamerIO(ZeModule* ctx, ZeModuleId graphManager,
                                                 uint32_t inputChannel, uint32_t outputChannel,
                                                 uint64_t streamerMask, int32_t async,
                                                 uint32_t* outRequestId);
// A pin is picked by direction and number together, since a number alone does not say which side
// of the node is meant.
ZEMA_API uint32_t ZEMa_DisconnectZetsPin(ZeModule* ctx, ZetsId zets, uint32_t direction, uint32_t pin,
                                         int32_t async, uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_DisconnectStreamerIO(ZeModule* ctx, ZeModuleId graphManager, uint32_t direction,
                                            uint32_t channel, uint64_t streamerMask, int32_t async,
                                            uint32_t* outRequestId);
// Picks the connection by its number instead of by one of its ends, as the two calls above do.
ZEMA_API uint32_t ZEMa_DisconnectPin(ZeModule* ctx, ZeModuleId graphManager, uint64_t connectionId,
                                     int32_t async, uint32_t* outRequestId);
// No buffer size is passed, so out must already have room for the whole connection record.
ZEMA_API uint32_t ZEMa_GetConnection_ByPin(ZeModule* ctx, ZetsId zets, uint32_t direction, uint32_t pin,
                                           void* out, int32_t async, uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_GetConnection_ById(ZeModule* ctx, ZeModuleId module, uint64_t connectionId, void* out,
                                          int32_t async, uint32_t* outRequestId);
// data is untyped, so its bytes and size must match what paramId expects. size, direct and lock
// are adjacent words of one type; mixing them up still compiles.
ZEMA_API uint32_t ZEMa_SetZetsParameter(ZeModule* ctx, ZetsId zets, uint32_t paramId, const void* data,
                                        uint32_t size, uint32_t direct, uint32_t lock, int32_t async,
                                        uint32_t* outRequestId);
// The buffer's capacity can reach the call only through inOutSize, so set it beforehand. sendInput
// comes before direct here, so the tail of ZEMa_SetZetsParameter's argument list cannot be copied
// over.
ZEMA_API uint32_t ZEMa_GetZetsParameter(ZeModule* ctx, ZetsId zets, uint32_t paramId, void* buffer,
                                        uint32_t* inOutSize, int32_t sendInput, uint32_t direct,
                                        uint32_t lock, int32_t async, uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_ListenParameter(ZeModule* ctx, ZetsId zets, uint32_t paramId, int32_t listen,
                                       int32_t async, uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_GetRtWatchInfo(ZeModule* ctx, ZetsId zets, uint32_t watchId, void* out, int32_t async,
                                      uint32_t* outRequestId);
// The list's length is reported only through outCount, so read the two results together.
ZEMA_API uint32_t ZEMa_GetRtWatchList(ZeModule* ctx, ZetsId zets, uint32_t* outCount, uint32_t** outList,
                                      int32_t async, uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_AddZarazToStreamer(ZeModule* ctx, ZeModuleId graphManager, ZeModuleId streamer,
                                          int32_t async, uint32_t* outRequestId);
// Returns 64 bits, the width of streamerMask; keeping the result in a uint32_t would drop its
// upper half.
ZEMA_API uint64_t ZEMa_StartStopStreaming(ZeModule* ctx, int32_t start, ZeModuleId target,
                                          uint64_t streamerMask, int32_t async, uint32_t* outRequestId);
// 0 covers both a stopped streamer and a failed request, so it does not prove that the streamer
// has stopped.
ZEMA_API uint32_t ZEMa_IsStreaming(ZeModule* ctx, ZeModuleId streamer, int32_t async, uint32_t* outRequestId);
ZEMA_API uint64_t ZEMa_OpenStreamerDialog(ZeModule* ctx, ZeModuleId target, uint64_t streamerMask,
                                          int32_t async, uint32_t* outRequestId);
// *outInfo: {u32 id low, u32 id high, u32 type, u32 size n, slot -> 24, u32 0} then n data bytes;
// slots count from the block's start. Freed with ZEMa_ReleaseData.
ZEMA_API uint32_t ZEMa_GetStreamerInfo(ZeModule* ctx, ZeModuleId streamer, void** outInfo, int32_t async,
                                       uint32_t* outRequestId);
// For what 1, sub 0, type 1, data is a StreamerDeviceSelect.
ZEMA_API uint32_t ZEMa_SetStreamerInfo(ZeModule* ctx, ZeModuleId streamer, uint32_t what, uint32_t sub,
                                       uint32_t type, uint32_t dataSize, const void* data, uint32_t reserved,
                                       int32_t async, uint32_t* outRequestId);
// The _ByZaraz exports take an unused last word where the others take outRequestId.
ZEMA_API double ZEMa_GetFrameSize_ByZaraz(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                          int32_t async, uint32_t unused);
// The last argument is a plain word, so an asynchronous call through this export cannot report its
// request id. Code inside a module library that needs the id can use the Ex form below.
ZEMA_API double ZEMa_SetFrameSize_ByZaraz(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                          double frameSize, int32_t async, uint32_t unused);
ZEMA_API double ZEMa_GetSampleRate_ByZaraz(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                           uint32_t selector, int32_t async, uint32_t unused);
ZEMA_API double ZEMa_SetSampleRate_ByZaraz(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                           double rate, uint32_t flags, int32_t async, uint32_t unused);
ZEMA_API double ZEMa_GetStreamerLatency_ByZaraz(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                                uint32_t direction, int32_t async, uint32_t unused);
// Request and reply are both raw bytes: sender and target must agree on the layout for each
// userCode, and the reply's length is known only from outSize.
ZEMA_API uint32_t ZEMa_SendUserMessage(ZeModule* ctx, ZeModuleId target, uint32_t userCode, const void* data,
                                       uint32_t size, void** outData, uint32_t* outSize, int32_t async,
                                       uint32_t* outRequestId);

// ---- internal requests (built into every module library, not exported) ----
uint32_t ZEMa_GetConnection_ByPinEx(ZeModule* ctx, ZetsId zets, uint32_t direction, uint32_t pin, void* out,
                                    int32_t async, uint32_t* outRequestId);
uint32_t ZEMa_GetConnection_ByIdEx(ZeModule* ctx, ZeModuleId module, uint64_t connectionId, void* out,
                                   int32_t async, uint32_t* outRequestId);
double ZEMa_GetFrameSize_ByZarazEx(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                   int32_t async, uint32_t* outRequestId);
// Addresses one streamer by its module id, so it needs no streamerMask; the ByZarazEx form takes a
// graph manager and a mask instead.
double ZEMa_GetFrameSize_ByStreamer(ZeModule* ctx, ZeModuleId streamer, int32_t async,
                                    uint32_t* outRequestId);
double ZEMa_SetFrameSize_ByZarazEx(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                   double frameSize, int32_t async, uint32_t* outRequestId);
double ZEMa_SetFrameSize_ByStreamer(ZeModule* ctx, ZeModuleId streamer, double frameSize, int32_t async,
                                    uint32_t* outRequestId);
double ZEMa_GetSampleRate_ByZarazEx(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                    uint32_t selector, int32_t async, uint32_t* outRequestId);
double ZEMa_GetSampleRate_ByStreamer(ZeModule* ctx, ZeModuleId streamer, int32_t async,
                                     uint32_t* outRequestId);
double ZEMa_SetSampleRate_ByZarazEx(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                    double rate, uint32_t flags, int32_t async, uint32_t* outRequestId);
// Lacks the flags word of the ByZarazEx form, so the two argument lists differ by more than the
// mask.
double ZEMa_SetSampleRate_ByStreamer(ZeModule* ctx, ZeModuleId streamer, double rate, int32_t async,
                                     uint32_t* outRequestId);
// Failure is also reported as 0.0, which a caller cannot tell from a latency of zero.
double ZEMa_GetStreamerLatency_ByZarazEx(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                         uint32_t direction, int32_t async, uint32_t* outRequestId);
double ZEMa_GetStreamerLatency_ByStreamer(ZeModule* ctx, ZeModuleId streamer, uint32_t direction,
                                          int32_t async, uint32_t* outRequestId);

// ---- notifications ----
ZEMA_API uint32_t ZEMa_AddZeModuleNotification(ZeModule* ctx, ZeModuleId module, uint32_t code, int32_t async,
                                               uint32_t* outRequestId);
// Takes the same module and code as the Add call, so keep both values for as long as the
// notification is wanted.
ZEMA_API uint32_t ZEMa_RemoveZeModuleNotification(ZeModule* ctx, ZeModuleId module, uint32_t code,
                                                  int32_t async, uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_AddZetsNotification(ZeModule* ctx, ZetsId zets, uint32_t code, int32_t async,
                                           uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_RemoveZetsNotification(ZeModule* ctx, ZetsId zets, uint32_t code, int32_t async,
                                              uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_AddZeStationNotification(ZeModule* ctx, uint64_t stationId, uint32_t code,
                                                int32_t async, uint32_t* outRequestId);
ZEMA_API uint32_t ZEMa_RemoveZeStationNotification(ZeModule* ctx, uint64_t stationId, uint32_t code,
                                                   int32_t async, uint32_t* outRequestId);

// General form for any subject: raw bytes with their size, where the typed pairs above take a
// module id, a node id or an 8-byte station id. The bytes carry no type, so subjectSize and cls
// must fit what subject points to.
uint32_t ZEMa_AddNotification(ZeModule* ctx, const void* subject, uint32_t subjectSize, uint32_t cls,
                              uint32_t code, int32_t async, uint32_t* outRequestId);
uint32_t ZEMa_RemoveNotification(ZeModule* ctx, const void* subject, uint32_t subjectSize, uint32_t cls,
                                 uint32_t code, int32_t async, uint32_t* outRequestId);
// The senders from here on have no async or outRequestId arguments, so the caller gets no request
// id to match an answer with.
int32_t ZEMa_SendNotification(ZeModule* ctx, ZeModuleId target, const void* record, uint32_t size);
int32_t ZEMa_SendZetsNotification(ZeModule* ctx, ZeModuleId target, ZetsId zets, uint32_t paramId,
                                  const void* value, uint32_t size);
// The one Notify call that takes a count: blocks points to that many consecutive records, while
// the calls below take a single block or none.
int32_t ZEMa_NotifyZetsAdded(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                             const char16_t* text, const void* blocks, uint32_t count);
int32_t ZEMa_NotifyZetsRemoved(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                               const char16_t* text, const void* block);
int32_t ZEMa_NotifyZetsChanged(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                               const char16_t* text, const void* block);
int32_t ZEMa_NotifyConnectionAdded(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                                   const char16_t* text, const void* block);
// The second text follows the block. Any object pointer converts to const void*, so a text passed
// in the block's place compiles silently.
int32_t ZEMa_NotifyConnectionRemoved(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                                     const char16_t* text, const void* block, const char16_t* text2);
int32_t ZEMa_NotifyZetsDialog(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                              const char16_t* text, const char16_t* text2, const char16_t* text3);

} // extern "C"
