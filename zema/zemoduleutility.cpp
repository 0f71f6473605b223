/*
 * Turns the ZEMa_ calls of a module into binary messages and sends them through the engine entry
 * stored in the module's context. Calls that expect a result build a Request: a zero-filled
 * payload with routing data first and the call's own fields from offset 56 on, then Send, then a
 * copy of the wanted part of the answer before the Request releases it. Functions that report
 * events build their payload directly and ask for no answer. A null context gives a zero or empty
 * result, and so does an asynchronous call whose answer has not come by the time the entry
 * returns. No state is kept between calls, and blocks handed out through output pointers come from
 * malloc or calloc and belong to the caller.
 */
#include "zema/zemoduleutility.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zema/zebinding.h"
#include "zema/zeutil.h"

namespace {

// One request: a zero-filled payload with its routing block, sent through ctx's engine entry.
// The answer a synchronous call receives is released through the entry when the call ends.
class Request {
public:
    // Reads ctx->id at once, so callers must rule out a null ctx before they construct a Request.
    // The size has to cover the routing data and the call's last field: the smallest requests here
    // use 56 bytes, which is routing alone. Because the payload starts as zeros, a field a caller
    // leaves unwritten travels as 0.
    Request(ZeModule* ctx, uint32_t code, size_t size, const ZeModuleId& target, int32_t async)
        : ctx_(ctx), code_(code), payload_(size, 0) {
        WriteRouting(payload_.data(), async ? 1 : 0, ctx->id, target, ctx->id);
    }
    // The release code expects the answer's payload pointer itself in the request argument, hence
    // the cast, although it does not point to a message header. Pointers returned by Send die
    // here, so callers copy what they need while the Request is still in scope.
    ~Request() {
        if (answer_.payload && ctx_->entry)
            ctx_->entry(ctx_, static_cast<int32_t>(ACT_RELEASE_ANSWER), nullptr,
                        static_cast<ZeMessageHeader*>(answer_.payload));
    }
    // A copy would hold the same answer payload, and both destructors would release it.
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    uint8_t* p() { return payload_.data(); }
    void SetAsync(int32_t async) { SetU32(payload_.data(), routing::kAsync, async ? 1 : 0); }

    // The answer payload of a completed call with at least minSize bytes (exactly, when exact),
    // else null. An asynchronous call stores its request id in *outRequestId.
    const uint8_t* Send(uint32_t* outRequestId, uint32_t minSize, bool exact = false) {
        // Intended for one call per object: a second Send would clear answer_ and lose the payload
        // pointer that the destructor has to release.
        if (!ctx_->entry)
            return nullptr;
        // The flag is read back from the payload rather than kept in a member, so the sender acts
        // on the same value the receiver sees.
        bool async = GetU32(payload_.data(), routing::kAsync) != 0;
        ZeMessageHeader request{};
        request.kind = KIND_ACTION;
        request.size = static_cast<uint32_t>(payload_.size());
        request.code = code_;
        request.payload = payload_.data();
        answer_ = {};
        answer_.kind = KIND_ANSWER;
        answer_.code = code_;
        // An asynchronous caller that gave no place for a request id has no use for the answer
        // header, so the entry gets null. Send then has no payload to return, whatever the entry
        // reports.
        bool passAnswer = !async || outRequestId;
        int32_t ok =
            ctx_->entry(ctx_, static_cast<int32_t>(code_), passAnswer ? &answer_ : nullptr, &request);
        // Kept apart from the returned pointer because a call can complete with no payload or with
        // one that is too short. ZEMa_SendUserMessage relies on this difference.
        completed_ = ok != 0;
        if (ok) {
            size_ = answer_.size;
            if (!answer_.payload)
                return nullptr;
            // The size test is what makes the fixed offsets in the callers readable: a caller that
            // reads a 32-bit word at 100 asks for at least 104 bytes. When the test fails the
            // payload stays in answer_, so the destructor still releases it.
            if (exact ? answer_.size != minSize : answer_.size < minSize)
                return nullptr;
            return static_cast<const uint8_t*>(answer_.payload);
        }
        // A zero return from an asynchronous call is where the request id is handed over, for
        // matching a later answer. If the entry returns nonzero, the answer was available at once
        // and *outRequestId is left untouched.
        if (async && outRequestId && passAnswer)
            *outRequestId = answer_.requestId;
        return nullptr;
    }
    bool completed() const { return completed_; }
    uint32_t answerSize() const { return size_; }

private:
    ZeModule* ctx_;
    uint32_t code_;
    std::vector<uint8_t> payload_;
    ZeMessageHeader answer_{};
    bool completed_ = false;
    uint32_t size_ = 0;
};

// Describes one end of a connection in 40 bytes, as the neighbouring slots at 72 and 112 show.
// Callers fill either the zets or the streamer mask and leave the other empty, which tells a zets
// pin from a streamer channel.
void WriteEndpoint(uint8_t* at, uint32_t direction, uint32_t index, const ZetsId& zets, uint64_t mask) {
    SetU32(at, endpoint::kDirection, direction);
    SetU32(at, endpoint::kIndex, index);
    SetZetsId(at, endpoint::kZets, zets);
    SetU64(at, endpoint::kStreamerMask, mask);
}

uint32_t Number(const ZetsId& z) {
    return LowPart(z.zets);
}

// Copies count entries of a list answer into a new block for the caller.
uint32_t TakeList(const uint8_t* a, uint32_t answerSize, size_t entrySize, void** outList) {
    // List answers share one layout: the count at 60 and the entries from 72. Callers must have
    // asked Send for at least 72 bytes before this read.
    uint32_t count = GetU32(a, 60);
    // The sum is done in 64 bits so that a huge count cannot wrap. A count of 0x20000000 with
    // 24-byte entries is 0x300000000, whose low 32 bits are 0 and would pass the test. In the
    // normal case 3 such entries need 72 + 72 = 144 bytes.
    if (uint64_t{72} + uint64_t{count} * entrySize > answerSize)
        return 0;
    // With no outList the caller just learns the count. With a count of 0, *outList is not
    // written, so the caller should set it to null beforehand. The block must be freed by the
    // caller.
    if (outList && count > 0) {
        void* list = std::malloc(count * entrySize);
        if (!list)
            return 0;
        std::memcpy(list, a + 72, count * entrySize);
        *outList = list;
    }
    return count;
}

// Copies a text that the answer refers to by its byte offset. Offset 0 means no text, and an
// offset at or past the end is treated the same way, as is an empty text, so the result is either
// null or a non-empty string for the caller to free.
char16_t* TextCopy(const uint8_t* a, uint32_t size, uint32_t at) {
    if (at == 0 || at >= size)
        return nullptr;
    // The length limit is the number of whole characters left in the answer, so a text without a
    // terminator cannot lead the scan past the end: with size 100 and offset 90 at most 5
    // characters are looked at.
    size_t chars = WideLength(reinterpret_cast<const char16_t*>(a + at), (size - at) / 2);
    if (chars == 0)
        return nullptr;
    // The extra zeroed character is the terminator, which the copy below does not write.
    auto* copy = static_cast<char16_t*>(std::calloc(chars + 1, sizeof(char16_t)));
    if (copy)
        std::memcpy(copy, a + at, chars * sizeof(char16_t));
    return copy;
}

// Asks target to join two endpoints, A in the slot at 72 and B in the slot at 112, which fill the
// payload exactly to 152. The result is a zeroed handle unless an answer of at least 184 bytes
// arrives with a nonzero flag at 72. The handle is then taken from offset 160, where that minimum
// guarantees 24 bytes.
ConnectionHandle Connect(ZeModule* ctx, const ZeModuleId& target, const ZeModuleId& handler, uint32_t dirA,
                         uint32_t idxA, const ZetsId& zetsA, uint64_t maskA, uint32_t dirB, uint32_t idxB,
                         const ZetsId& zetsB, uint64_t maskB, int32_t async, uint32_t* outRequestId) {
    ConnectionHandle h{};
    Request r(ctx, ACT_CONNECT, 152, target, async);
    SetModuleId(r.p(), 56, handler);
    WriteEndpoint(r.p() + 72, dirA, idxA, zetsA, maskA);
    WriteEndpoint(r.p() + 112, dirB, idxB, zetsB, maskB);
    if (const uint8_t* a = r.Send(outRequestId, 184))
        if (GetU32(a, 72))
            std::memcpy(&h, a + 160, sizeof h);
    return h;
}

uint32_t Disconnect(ZeModule* ctx, const ZeModuleId& handler, uint32_t direction, uint32_t index,
                    const ZetsId& zets, uint64_t mask, uint64_t connectionId, int32_t async,
                    uint32_t* outRequestId) {
    Request r(ctx, ACT_DISCONNECT, 136, handler, async);
    SetModuleId(r.p(), 56, handler);
    WriteEndpoint(r.p() + 72, direction, index, zets, mask);
    // A connection can be named by endpoint or by id. With an id, a handle made of the handler and
    // the id is written behind the endpoint slot, in bytes 112 to 135. An id of 0 means the
    // endpoint alone identifies the connection, and the handle stays zero.
    if (connectionId) {
        SetModuleId(r.p(), 112, handler);
        SetU64(r.p(), 128, connectionId);
    }
    const uint8_t* a = r.Send(outRequestId, 144);
    return a ? GetU32(a, 56) : 0;
}

// Serves both zets and streamers: one caller passes a zets with mask 0, the other an empty zets
// with a mask. The word at 56 tells whether the count at 100 counts, so a result of 0 can mean
// either no pins or a failed query.
uint32_t NumIO(ZeModule* ctx, const ZeModuleId& target, const ZetsId& zets, uint64_t mask, uint32_t direction,
               int32_t async, uint32_t* outRequestId) {
    Request r(ctx, ACT_GET_NUM_IO, 96, target, async);
    SetZetsId(r.p(), 56, zets);
    SetU64(r.p(), 80, mask);
    SetU32(r.p(), 88, direction);
    const uint8_t* a = r.Send(outRequestId, 104);
    return a && GetU32(a, 56) ? GetU32(a, 100) : 0;
}

uint32_t GetConnection(ZeModule* ctx, const ZeModuleId& target, const uint8_t* fields, size_t at, size_t n,
                       void* out, int32_t async, uint32_t* outRequestId) {
    // The payload has two places for the search key: an endpoint at 56 and a connection handle at
    // 96 (56 + 40), ending at 120. The caller picks one through at and n, and the other remains
    // zero. The sum at + n must not exceed 120.
    Request r(ctx, ACT_GET_CONNECTION, 120, target, async);
    std::memcpy(r.p() + at, fields, n);
    const uint8_t* a = r.Send(outRequestId, 168);
    if (!a || !GetU32(a, 56))
        return 0;
    // out must have room for kConnectionInfoSize bytes. It is written only after the flag at 56
    // was nonzero, so a failed lookup leaves the caller's buffer as it was.
    if (out)
        std::memcpy(out, a + 64, kConnectionInfoSize);
    return GetU32(a, 60);
}

// Requests answered with a double: frame size, sample rate, latency.
double DoubleRequest(ZeModule* ctx, uint32_t code, size_t size, const ZeModuleId& target, int32_t async,
                     uint32_t* outRequestId, size_t resultAt, uint32_t minAnswer,
                     void (*fill)(uint8_t*, const void*), const void* args) {
    // fill writes the request's own fields into the payload before it is sent, and a null fill
    // leaves them zero. minAnswer must reach the end of the double: 72 for a result at 64, 80 for
    // a result at 72. 0.0 is returned for a failed or pending call.
    Request r(ctx, code, size, target, async);
    if (fill)
        fill(r.p(), args);
    const uint8_t* a = r.Send(outRequestId, minAnswer);
    return a ? GetF64(a, resultAt) : 0.0;
}

// Argument bundle for the fill functions below, so that one DoubleRequest can serve requests with
// different layouts. The word carries a selector, flags or a direction depending on the request,
// and a fill function takes just the members its layout has.
struct MaskDouble {
    uint64_t mask;
    double value;
    uint32_t word;
};

} // namespace

extern "C" {

ZEMA_API ZeModuleId ZEMa_AddZeModule(ZeModule* ctx, const char16_t* path, uint64_t stationId, uint32_t,
                                     uint32_t, int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return {};
    // Module number 0 addresses the station itself and not one of its modules. A stationId of 0
    // selects the caller's own station.
    Request r(ctx, ACT_ADD_ZEMODULE, 592, {0, stationId ? stationId : ctx->id.station}, async);
    CopyWideField(r.p() + 56, path, kWideTextChars);
    const uint8_t* a = r.Send(outRequestId, 600);
    // The id at 56 is used only when the flag at 72 is set; otherwise the caller gets an empty id.
    return a && GetU32(a, 72) ? GetModuleId(a, 56) : ZeModuleId{};
}

// A null module means the caller removes itself. Removing itself always goes out asynchronously,
// whatever async says, so a caller who wants to track it must pass outRequestId. The answer must
// be exactly 64 bytes long to be accepted.
ZEMA_API uint32_t ZEMa_RemoveZeModule(ZeModule* ctx, const ZeModuleId* module, int32_t async,
                                      uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    ZeModuleId target = module ? *module : ctx->id;
    // A module cannot wait for the answer to its own removal: it is gone before the answer.
    if (SameModule(target, ctx->id))
        async = 1;
    Request r(ctx, ACT_REMOVE_ZEMODULE, 56, target, async);
    const uint8_t* a = r.Send(outRequestId, 64, true);
    return a ? GetU32(a, 56) : 0;
}

ZEMA_API uint32_t ZEMa_GetUIModule(ZeModule* ctx, const ZeModuleId* module, int32_t async,
                                   uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    Request r(ctx, ACT_GETUIMODULE, 56, module ? *module : ctx->id, async);
    const uint8_t* a = r.Send(outRequestId, 64, true);
    return a ? GetU32(a, 56) : 0;
}

ZEMA_API uint32_t ZEMa_GetModuleList(ZeModule* ctx, uint64_t stationId, void** outList, uint32_t flags,
                                     int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    // Without a stationId the request goes to the caller's full id, own module number included,
    // not to module 0 of its station as in ZEMa_AddZeModule.
    Request r(ctx, ACT_GET_MODULE_LIST, 64, stationId ? ZeModuleId{0, stationId} : ctx->id, async);
    SetU32(r.p(), 56, flags);
    const uint8_t* a = r.Send(outRequestId, 72);
    return a ? TakeList(a, r.answerSize(), sizeof(ZeModuleListEntry), outList) : 0;
}

ZEMA_API uint32_t ZEMa_GetStationList(ZeModule* ctx, void** outList, uint32_t filter, int32_t async,
                                      uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    Request r(ctx, ACT_GETSTATIONLIST, 64, ctx->id, async);
    SetU32(r.p(), 56, filter);
    const uint8_t* a = r.Send(outRequestId, 72);
    return a ? TakeList(a, r.answerSize(), station_list_entry::kSize, outList) : 0;
}

// The registration counts only if the answer repeats the caller's own id at 56. An answer that
// names another module gives 0 even when its result word at 72 is set.
ZEMA_API uint32_t ZEMa_ModuleAddRegistration(ZeModule* ctx, ZeModuleId target, int32_t async,
                                             uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    Request r(ctx, ACT_MODULE_ADD_REGISTRATION, 64, target, async);
    const uint8_t* a = r.Send(outRequestId, 80);
    return a && SameModule(GetModuleId(a, 56), ctx->id) ? GetU32(a, 72) : 0;
}

ZEMA_API ZetsId ZEMa_AddZets(ZeModule* ctx, const char16_t* path, ZeModuleId graphManager, int32_t async,
                             uint32_t* outRequestId) {
    if (!ctx || !path)
        return {};
    Request r(ctx, ACT_ADD_ZETS, 600, graphManager, async);
    CopyWideField(r.p() + 56, path, kWideTextChars);
    const uint8_t* a = r.Send(outRequestId, 88);
    // The new id fills bytes 56 to 79 and the result flag follows at 80. The test at 72 looks at
    // the last eight bytes of that id, so an incomplete id is turned into an empty one even if the
    // flag is set.
    return a && GetU32(a, 80) && GetU64(a, 72) ? GetZetsId(a, 56) : ZetsId{};
}

// A zets whose low 32 bits are 0 names nothing, so it is refused before any message is built. The
// same test guards most calls below that work on a single zets. The request goes to the manager
// held inside the id, which also appears in the payload.
ZEMA_API uint32_t ZEMa_RemoveZets(ZeModule* ctx, ZetsId zets, int32_t async, uint32_t* outRequestId) {
    if (!ctx || !Number(zets))
        return 0;
    Request r(ctx, ACT_REMOVE_ZETS, 96, zets.manager, async);
    SetModuleId(r.p(), 56, zets.manager);
    SetZetsId(r.p(), 72, zets);
    const uint8_t* a = r.Send(outRequestId, 88);
    return a ? GetU32(a, 80) : 0;
}

ZEMA_API uint32_t ZEMa_RemoveAllZets(ZeModule* ctx, ZeModuleId graphManager, int32_t async,
                                     uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    Request r(ctx, ACT_REMOVE_ALL_ZETS, 72, graphManager, async);
    SetModuleId(r.p(), 56, graphManager);
    const uint8_t* a = r.Send(outRequestId, 64);
    return a ? GetU32(a, 56) : 0;
}

ZEMA_API uint32_t ZEMa_GetZetsList(ZeModule* ctx, ZeModuleId graphManager, void** outList, uint32_t flags,
                                   int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    Request r(ctx, ACT_GET_ZETS_LIST, 80, graphManager, async);
    SetU32(r.p(), 56, flags);
    SetModuleId(r.p(), 64, graphManager);
    const uint8_t* a = r.Send(outRequestId, 72);
    return a ? TakeList(a, r.answerSize(), sizeof(ZetsId), outList) : 0;
}

// what must be nonzero. outInfo is filled whenever an answer arrives, even if the returned word is
// 0, so the caller should free path and name by looking at the pointers and not at the result.
ZEMA_API uint32_t ZEMa_GetZetsInfo(ZeModule* ctx, ZetsId zets, ZetsInfoOut* outInfo, uint32_t what,
                                   int32_t async, uint32_t* outRequestId) {
    if (!ctx || !what || !Number(zets))
        return 0;
    Request r(ctx, ACT_GET_ZETS_INFO, 88, zets.manager, async);
    SetU32(r.p(), 56, what);
    SetZetsId(r.p(), 64, zets);
    const uint8_t* a = r.Send(outRequestId, 128);
    if (!a)
        return 0;
    if (outInfo) {
        // The answer carries path and name as offsets into itself, which lose their meaning once
        // it is released. They are therefore replaced by allocated copies, null when there is no
        // text.
        ZetsInfo wire;
        std::memcpy(&wire, a + 88, sizeof wire);
        outInfo->exists = wire.exists;
        outInfo->reserved = wire.reserved;
        outInfo->user1 = wire.user1;
        outInfo->user2 = wire.user2;
        outInfo->inputs = wire.inputs;
        outInfo->outputs = wire.outputs;
        outInfo->path = TextCopy(a, r.answerSize(), wire.path);
        outInfo->name = TextCopy(a, r.answerSize(), wire.name);
    }
    return GetU32(a, 56);
}

ZEMA_API uint32_t ZEMa_SetZetsInfo(ZeModule* ctx, ZetsId zets, ZetsInfo info, uint32_t what, int32_t async,
                                   uint32_t* outRequestId) {
    if (!ctx || !what || !Number(zets))
        return 0;
    Request r(ctx, ACT_SET_ZETS_INFO, 128, zets.manager, async);
    SetU32(r.p(), 56, what);
    SetZetsId(r.p(), 64, zets);
    // The record starts at 88 in a payload of 128, which leaves 40 bytes for it. If ZetsInfo
    // grows, this size and the 128-byte minimum in ZEMa_GetZetsInfo have to grow too, or the
    // copies run over the end.
    std::memcpy(r.p() + 88, &info, sizeof info);
    const uint8_t* a = r.Send(outRequestId, 88);
    return a ? GetU32(a, 56) : 0;
}

ZEMA_API uint32_t ZEMa_GetZetsNumIO(ZeModule* ctx, ZetsId zets, uint32_t direction, int32_t async,
                                    uint32_t* outRequestId) {
    if (!ctx || !Number(zets))
        return 0;
    return NumIO(ctx, zets.manager, zets, 0, direction, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_GetStreamerNumIO(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                        uint32_t direction, int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    return NumIO(ctx, graphManager, ZetsId{}, streamerMask, direction, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_OpenZetsDialog(ZeModule* ctx, ZetsId zets, int32_t show, uint32_t* outWindow,
                                      int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    Request r(ctx, ACT_OPEN_ZETS_DIALOG, 88, zets.manager, async);
    SetZetsId(r.p(), 56, zets);
    SetU32(r.p(), 80, static_cast<uint32_t>(show));
    const uint8_t* a = r.Send(outRequestId, 96);
    if (!a)
        return 0;
    // The window value at 92 is stored whenever an answer arrives, so the result at 56 has to be
    // checked before it is used.
    if (outWindow)
        *outWindow = GetU32(a, 92);
    return GetU32(a, 56);
}

ZEMA_API ConnectionHandle ZEMa_ConnectZetsPin(ZeModule* ctx, ZetsId first, uint32_t firstPin, ZetsId second,
                                              uint32_t secondPin, int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return {};
    // The first pin becomes the endpoint with direction 0 and the second the one with direction 1,
    // so swapping the arguments changes the request. The message goes to the first zets' manager;
    // the second's manager is only carried inside its id.
    return Connect(ctx, first.manager, first.manager, 0, firstPin, first, 0, 1, secondPin, second, 0, async,
                   outRequestId);
}

ZEMA_API ConnectionHandle ZEMa_ConnectZetsPinToStreamerIO(ZeModule* ctx, uint32_t direction, ZetsId zets,
                                                          uint32_t zetsPin, uint32_t streamerChannel,
                                                          uint64_t streamerMask, int32_t async,
                                                          uint32_t* outRequestId) {
    if (!ctx)
        return {};
    // Both ends carry the same direction here, unlike in a pin-to-pin connection. The second end
    // is marked as a streamer channel by its empty zets and its mask.
    return Connect(ctx, zets.manager, zets.manager, direction, zetsPin, zets, 0, direction, streamerChannel,
                   ZetsId{}, streamerMask, async, outRequestId);
}

ZEMA_API ConnectionHandle ZEMa_ConnectStreamerIO(ZeModule* ctx, ZeModuleId graphManager,
                                                 uint32_t inputChannel, uint32_t outputChannel,
                                                 uint64_t streamerMask, int32_t async,
                                                 uint32_t* outRequestId) {
    if (!ctx)
        return {};
    return Connect(ctx, graphManager, graphManager, 0, inputChannel, ZetsId{}, streamerMask, 1, outputChannel,
                   ZetsId{}, streamerMask, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_DisconnectZetsPin(ZeModule* ctx, ZetsId zets, uint32_t direction, uint32_t pin,
                                         int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    return Disconnect(ctx, zets.manager, direction, pin, zets, 0, 0, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_DisconnectStreamerIO(ZeModule* ctx, ZeModuleId graphManager, uint32_t direction,
                                            uint32_t channel, uint64_t streamerMask, int32_t async,
                                            uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    return Disconnect(ctx, graphManager, direction, channel, ZetsId{}, streamerMask, 0, async, outRequestId);
}

// Names the connection by id alone, with an empty endpoint. An id of 0 is refused because
// Disconnect takes 0 as no id given, and the request would then name no connection at all.
ZEMA_API uint32_t ZEMa_DisconnectPin(ZeModule* ctx, ZeModuleId graphManager, uint64_t connectionId,
                                     int32_t async, uint32_t* outRequestId) {
    if (!ctx || !connectionId)
        return 0;
    return Disconnect(ctx, graphManager, 0, 0, ZetsId{}, 0, connectionId, async, outRequestId);
}

// Looks a connection up by one of its ends: the endpoint goes to offset 56 and the handle part of
// the request stays zero. ZEMa_GetConnection_ByIdEx does the reverse and fills just the handle at
// 96.
uint32_t ZEMa_GetConnection_ByPinEx(ZeModule* ctx, ZetsId zets, uint32_t direction, uint32_t pin, void* out,
                                    int32_t async, uint32_t* outRequestId) {
    if (!ctx || !Number(zets))
        return 0;
    uint8_t e[endpoint::kSize] = {};
    WriteEndpoint(e, direction, pin, zets, 0);
    return GetConnection(ctx, zets.manager, e, 56, sizeof e, out, async, outRequestId);
}

uint32_t ZEMa_GetConnection_ByIdEx(ZeModule* ctx, ZeModuleId module, uint64_t connectionId, void* out,
                                   int32_t async, uint32_t* outRequestId) {
    if (!ctx || !connectionId)
        return 0;
    uint8_t h[connection_handle::kSize] = {};
    SetModuleId(h, connection_handle::kModule, module);
    SetU64(h, connection_handle::kConnectionId, connectionId);
    return GetConnection(ctx, module, h, 96, sizeof h, out, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_GetConnection_ByPin(ZeModule* ctx, ZetsId zets, uint32_t direction, uint32_t pin,
                                           void* out, int32_t async, uint32_t* outRequestId) {
    return ZEMa_GetConnection_ByPinEx(ctx, zets, direction, pin, out, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_GetConnection_ById(ZeModule* ctx, ZeModuleId module, uint64_t connectionId, void* out,
                                          int32_t async, uint32_t* outRequestId) {
    return ZEMa_GetConnection_ByIdEx(ctx, module, connectionId, out, async, outRequestId);
}

// The value travels behind 112 bytes of fixed fields, with its offset at 88 and its size at 92. A
// 4-byte value makes a payload of 116 bytes and sits at 112 to 115. A size of 0 is refused, while
// null data with a size sends that many zero bytes.
ZEMA_API uint32_t ZEMa_SetZetsParameter(ZeModule* ctx, ZetsId zets, uint32_t paramId, const void* data,
                                        uint32_t size, uint32_t direct, uint32_t lock, int32_t async,
                                        uint32_t* outRequestId) {
    if (!ctx || !Number(zets) || !size)
        return 0;
    Request r(ctx, ACT_SET_PARAMETER, 112 + size_t{size}, zets.manager, async);
    SetU32(r.p(), 56, paramId);
    SetZetsId(r.p(), 64, zets);
    SetU32(r.p(), 88, 112);
    SetU32(r.p(), 92, size);
    SetU32(r.p(), 100, direct);
    SetU32(r.p(), 104, lock);
    if (data)
        std::memcpy(r.p() + 112, data, size);
    const uint8_t* a = r.Send(outRequestId, 96);
    return a ? GetU32(a, 56) : 0;
}

ZEMA_API uint32_t ZEMa_GetZetsParameter(ZeModule* ctx, ZetsId zets, uint32_t paramId, void* buffer,
                                        uint32_t* inOutSize, int32_t sendInput, uint32_t direct,
                                        uint32_t lock, int32_t async, uint32_t* outRequestId) {
    if (!ctx || !Number(zets))
        return 0;
    // *inOutSize is the room in buffer on entry and the value's full size on return. With
    // sendInput set, the present content of buffer is sent along too, so the caller must have
    // initialised all of it.
    uint32_t capacity = inOutSize ? *inOutSize : 0;
    bool input = sendInput && buffer && capacity > 0;
    Request r(ctx, ACT_GET_PARAMETER, 104 + (input ? size_t{capacity} : 0), zets.manager, async);
    SetU32(r.p(), 56, paramId);
    SetZetsId(r.p(), 64, zets);
    SetU32(r.p(), 88, direct);
    SetU32(r.p(), 92, lock);
    SetU32(r.p(), 96, capacity);
    if (input) {
        // A nonzero offset here tells the receiver that input bytes follow. Without input the
        // field stays 0 and the payload ends at 104.
        SetU32(r.p(), 100, 104);
        std::memcpy(r.p() + 104, buffer, capacity);
    }
    const uint8_t* a = r.Send(outRequestId, 104);
    if (!a)
        return 0;
    uint32_t valueSize = GetU32(a, 100);
    // The subtraction in the next step cannot wrap, because Send accepted nothing shorter than 104
    // bytes. With room for 4 bytes, a value size of 16 and an answer of 120 bytes, n is min(4, 16,
    // 16) = 4.
    if (inOutSize && buffer && valueSize > 0) {
        // Never read past the value room the answer really has.
        uint32_t n = std::min({valueSize, capacity, r.answerSize() - 104});
        if (n)
            std::memcpy(buffer, a + 104, n);
        *inOutSize = valueSize;
    }
    return GetU32(a, 56);
}

ZEMA_API uint32_t ZEMa_ListenParameter(ZeModule* ctx, ZetsId zets, uint32_t paramId, int32_t listen,
                                       int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    Request r(ctx, ACT_LISTEN_PARAMETER, 96, zets.manager, async);
    SetU32(r.p(), 56, paramId);
    SetZetsId(r.p(), 64, zets);
    SetU32(r.p(), 88, static_cast<uint32_t>(listen));
    const uint8_t* a = r.Send(outRequestId, 96);
    // Success means that the answer repeats the requested state at 88. Switching off therefore
    // also returns 1 when it worked, and 0 means failure or a pending call, not that listening is
    // off.
    return a && GetU32(a, 88) == static_cast<uint32_t>(listen) ? 1 : 0;
}

ZEMA_API uint32_t ZEMa_GetRtWatchInfo(ZeModule* ctx, ZetsId zets, uint32_t watchId, void* out, int32_t async,
                                      uint32_t* outRequestId) {
    if (!ctx || !out || !Number(zets))
        return 0;
    Request r(ctx, ACT_GET_RTWATCH_INFO, 88, zets.manager, async);
    SetU32(r.p(), 56, watchId);
    SetZetsId(r.p(), 64, zets);
    const uint8_t* a = r.Send(outRequestId, 400);
    if (!a)
        return 0;
    // out must have room for kRtWatchInfoSize bytes. They are copied whenever an answer arrives,
    // so the returned word decides whether they are meaningful.
    std::memcpy(out, a + 96, kRtWatchInfoSize);
    return GetU32(a, 56);
}

ZEMA_API uint32_t ZEMa_GetRtWatchList(ZeModule* ctx, ZetsId zets, uint32_t* outCount, uint32_t** outList,
                                      int32_t async, uint32_t* outRequestId) {
    if (!ctx || !outCount || !Number(zets))
        return 0;
    Request r(ctx, ACT_GET_RTWATCH_LIST, 80, zets.manager, async);
    SetZetsId(r.p(), 56, zets);
    const uint8_t* a = r.Send(outRequestId, 72);
    if (!a)
        return 0;
    // The count is read as signed, so a value with the top bit set is negative and treated as no
    // list.
    auto count = static_cast<int32_t>(GetU32(a, 60));
    // *outCount is written only for a positive count whose entries fit, and *outList only if the
    // allocation also worked. Callers should set both to zero first. For 3 watches the answer must
    // have 72 + 12 = 84 bytes.
    if (count > 0 && uint64_t{72} + 4ull * static_cast<uint32_t>(count) <= r.answerSize()) {
        *outCount = static_cast<uint32_t>(count);
        if (outList) {
            auto* list = static_cast<uint32_t*>(std::malloc(4 * size_t(count)));
            if (list) {
                std::memcpy(list, a + 72, 4 * size_t(count));
                *outList = list;
            }
        }
    }
    return GetU32(a, 56);
}

ZEMA_API uint32_t ZEMa_AddZarazToStreamer(ZeModule* ctx, ZeModuleId graphManager, ZeModuleId streamer,
                                          int32_t async, uint32_t* outRequestId) {
    // Both modules must belong to the same station; a binding across stations is refused before
    // anything is sent.
    if (!ctx || graphManager.station != streamer.station)
        return 0;
    Request r(ctx, ACT_ADD_ZARAZ_TO_STREAMER, sizeof(ZarazStreamerBinding), graphManager, async);
    SetModuleId(r.p(), offsetof(ZarazStreamerBinding, streamer), streamer);
    SetModuleId(r.p(), offsetof(ZarazStreamerBinding, graphManager), graphManager);
    const uint8_t* a = r.Send(outRequestId, zaraz_answer::kSize);
    // The two sides store the binding separately and both must have done so. The bitwise and gives
    // 1 for 1 and 1, but 0 as soon as one side reports 0.
    return a ? GetU32(a, zaraz_answer::kStreamerStored) & GetU32(a, zaraz_answer::kManagerStored) : 0;
}

ZEMA_API uint64_t ZEMa_StartStopStreaming(ZeModule* ctx, int32_t start, ZeModuleId target,
                                          uint64_t streamerMask, int32_t async, uint32_t* outRequestId) {
    // The target must be a real module, so both its number and its station are needed. The number
    // is the low 32 bits of the id, which is why LowPart is tested and not the whole value.
    if (!ctx || !LowPart(target.module) || !target.station)
        return 0;
    Request r(ctx, start ? ACT_START_STREAMING : ACT_STOP_STREAMING, 64, target, async);
    SetU64(r.p(), 56, streamerMask);
    const uint8_t* a = r.Send(outRequestId, 72);
    return a ? GetU64(a, 64) : 0;
}

ZEMA_API uint32_t ZEMa_IsStreaming(ZeModule* ctx, ZeModuleId streamer, int32_t async,
                                   uint32_t* outRequestId) {
    if (!ctx || !LowPart(streamer.module) || !streamer.station)
        return 0;
    Request r(ctx, ACT_IS_STREAMING, 56, streamer, async);
    const uint8_t* a = r.Send(outRequestId, 72);
    return a ? GetU32(a, 64) : 0;
}

ZEMA_API uint64_t ZEMa_OpenStreamerDialog(ZeModule* ctx, ZeModuleId target, uint64_t streamerMask,
                                          int32_t async, uint32_t* outRequestId) {
    if (!ctx || !LowPart(target.module) || !target.station)
        return 0;
    Request r(ctx, ACT_OPEN_STREAMER_DIALOG, 64, target, async);
    SetU64(r.p(), 56, streamerMask);
    const uint8_t* a = r.Send(outRequestId, 72);
    return a ? GetU64(a, 64) : 0;
}

ZEMA_API uint32_t ZEMa_GetStreamerInfo(ZeModule* ctx, ZeModuleId streamer, void** outInfo, int32_t async,
                                       uint32_t* outRequestId) {
    if (!ctx || !LowPart(streamer.module))
        return 0;
    Request r(ctx, ACT_GET_STREAMER_INFO, 72, streamer, async);
    SetModuleId(r.p(), 56, streamer);
    const uint8_t* a = r.Send(outRequestId, 96);
    if (!a)
        return 0;
    uint32_t n = GetU32(a, 84);
    // The data length comes from the answer itself, so it is compared with the real answer size,
    // in 64 bits, before it is used for the copy.
    if (uint64_t{96} + n > r.answerSize())
        return 0;
    if (outInfo) {
        // The caller gets one block to release with a single free: a 24-byte header and then n
        // bytes of data. The header holds the first 12 answer bytes, the length at 12 and the data
        // offset 24 at 16. With n equal to 0 the block is still handed over although the function
        // returns 0, so free it by pointer and not by result.
        auto* block = static_cast<uint8_t*>(std::calloc(1, 24 + size_t{n}));
        if (!block)
            return 0;
        std::memcpy(block, a + 72, 12);
        SetU32(block, 12, n);
        SetU32(block, 16, 24);
        if (n)
            std::memcpy(block + 24, a + 96, n);
        if (GetU32(block, 8) == 1 && n >= 8) {
            // The driver list: count, slot of the entries, entries of 12 bytes, then the names.
            uint32_t count = GetU32(block, 24);
            // Example with 2 entries and name lengths 6 and 4: the entries end at 8 + 24 = 32
            // within the data, so the names start at 56 and 62 in the block, and n must be at
            // least 42.
            uint64_t entriesEnd = 8 + 12ull * count;
            SetU32(block, 28, 32);
            // If the entries do not fit into the data, none is touched, since writing their
            // offsets would run past the block.
            if (entriesEnd <= n) {
                uint64_t text = entriesEnd;
                for (uint32_t i = 0; i < count; ++i) {
                    uint8_t* e = block + 32 + 12 * size_t{i};
                    uint32_t length = GetU32(e, 4);
                    // Name offsets count from the start of the block, hence the added 24. A name
                    // that would end past the data gets offset 0, so readers must check for 0
                    // before following it. The position is 64 bits wide, so large lengths cannot
                    // wrap it back into range.
                    SetU32(e, 8, text + length <= n ? static_cast<uint32_t>(24 + text) : 0);
                    text += length;
                }
            }
        }
        *outInfo = block;
    }
    return n > 0 ? 1 : 0;
}

// Sends settings in one of three forms. For what 1, sub 0 and type 1, data is a
// StreamerDeviceSelect holding a pointer, so it is rewritten in a flat form and dataSize is
// ignored. Type 2 with at least 12 bytes of data reserves extra zeroed room, sized by the word at
// offset 8 of data. Other data is copied as it is.
ZEMA_API uint32_t ZEMa_SetStreamerInfo(ZeModule* ctx, ZeModuleId streamer, uint32_t what, uint32_t sub,
                                       uint32_t type, uint32_t dataSize, const void* data, uint32_t,
                                       int32_t async, uint32_t* outRequestId) {
    if (!ctx || !LowPart(streamer.module))
        return 0;
    bool device = what == 1 && sub == 0 && type == 1 && data;
    bool extra = what == 1 && sub == 0 && type == 2 && data && dataSize >= 12;
    uint32_t n = device ? 12 : dataSize;
    size_t grow = 0;
    // The cast is harmless for other kinds of data, because select is read only when device is
    // set.
    const auto* select = static_cast<const StreamerDeviceSelect*>(data);
    if (device)
        grow = select->nameLength;
    if (extra)
        grow = GetU32(data, 8);
    // For a device with nameLength 6 the payload is 96 + 12 + 6 = 114 bytes, with the name at 108.
    Request r(ctx, ACT_SET_STREAMER_INFO, 96 + size_t{n} + grow, streamer, async);
    SetModuleId(r.p(), 56, streamer);
    SetU32(r.p(), 72, what);
    SetU32(r.p(), 76, sub);
    SetU32(r.p(), 80, type);
    SetU32(r.p(), 84, n);
    SetU32(r.p(), 88, 96);
    if (device) {
        SetU32(r.p(), 96, select->index);
        SetU32(r.p(), 100, select->nameLength);
        // nameLength includes the terminator: at most nameLength - 1 characters are copied and the
        // zero-filled payload supplies the end. The test for a length above 0 also keeps that
        // subtraction from wrapping. Without a name the offset at 104 stays 0.
        if (select->nameLength > 0 && select->name) {
            SetU32(r.p(), 104, 96 + 12);
            std::memcpy(r.p() + 108, select->name, strnlen(select->name, select->nameLength - 1));
        }
    } else if (data && dataSize) {
        std::memcpy(r.p() + 96, data, dataSize);
    }
    const uint8_t* a = r.Send(outRequestId, 80);
    return a ? GetU32(a, 72) : 0;
}

namespace {

// These fill functions must match the payload size given to DoubleRequest. This one needs 64
// bytes.
void FillMask56(uint8_t* p, const void* args) {
    SetU64(p, 56, static_cast<const MaskDouble*>(args)->mask);
}
// Writes up to offset 76, so it fits the 80-byte sample rate request but not the 72-byte frame
// size request.
void FillValueMask(uint8_t* p, const void* args) {
    auto* m = static_cast<const MaskDouble*>(args);
    SetF64(p, 56, m->value);
    SetU64(p, 64, m->mask);
    SetU32(p, 72, m->word);
}
// The variant for the frame size request, whose payload ends at 72, right behind the mask.
void FillValueMaskNoFlags(uint8_t* p, const void* args) {
    auto* m = static_cast<const MaskDouble*>(args);
    SetF64(p, 56, m->value);
    SetU64(p, 64, m->mask);
}
// For requests sent straight to a streamer: the mask is left at zero because the target already
// names the streamer.
void FillValue(uint8_t* p, const void* args) {
    SetF64(p, 56, static_cast<const MaskDouble*>(args)->value);
}
void FillMaskSelector(uint8_t* p, const void* args) {
    auto* m = static_cast<const MaskDouble*>(args);
    SetU64(p, 56, m->mask);
    SetU32(p, 64, m->word);
}
// The latency request has the word in front and the mask at 64, the opposite order to
// FillMaskSelector, so the two cannot be exchanged.
void FillDirectionMask(uint8_t* p, const void* args) {
    auto* m = static_cast<const MaskDouble*>(args);
    SetU32(p, 56, m->word);
    SetU64(p, 64, m->mask);
}

} // namespace

double ZEMa_GetFrameSize_ByZarazEx(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                   int32_t async, uint32_t* outRequestId) {
    if (!ctx || !graphManager.station)
        return 0.0;
    MaskDouble a{streamerMask, 0, 0};
    return DoubleRequest(ctx, ACT_GET_FRAMESIZE, 64, graphManager, async, outRequestId, 64, 72, FillMask56,
                         &a);
}

double ZEMa_GetFrameSize_ByStreamer(ZeModule* ctx, ZeModuleId streamer, int32_t async,
                                    uint32_t* outRequestId) {
    if (!ctx || !streamer.station)
        return 0.0;
    // No fill function is given: with the streamer itself as target the mask field stays zero.
    return DoubleRequest(ctx, ACT_GET_FRAMESIZE, 64, streamer, async, outRequestId, 64, 72, nullptr, nullptr);
}

double ZEMa_SetFrameSize_ByZarazEx(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                   double frameSize, int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return 0.0;
    MaskDouble a{streamerMask, frameSize, 0};
    return DoubleRequest(ctx, ACT_SET_FRAMESIZE, 72, graphManager, async, outRequestId, 64, 72,
                         FillValueMaskNoFlags, &a);
}

double ZEMa_SetFrameSize_ByStreamer(ZeModule* ctx, ZeModuleId streamer, double frameSize, int32_t async,
                                    uint32_t* outRequestId) {
    if (!ctx)
        return 0.0;
    MaskDouble a{0, frameSize, 0};
    return DoubleRequest(ctx, ACT_SET_FRAMESIZE, 72, streamer, async, outRequestId, 64, 72, FillValue, &a);
}

double ZEMa_GetSampleRate_ByZarazEx(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                    uint32_t selector, int32_t async, uint32_t* outRequestId) {
    if (!ctx || !graphManager.station)
        return 0.0;
    MaskDouble a{streamerMask, 0, selector};
    return DoubleRequest(ctx, ACT_GET_SAMPLERATE, 72, graphManager, async, outRequestId, 64, 72,
                         FillMaskSelector, &a);
}

double ZEMa_GetSampleRate_ByStreamer(ZeModule* ctx, ZeModuleId streamer, int32_t async,
                                     uint32_t* outRequestId) {
    if (!ctx || !streamer.station)
        return 0.0;
    return DoubleRequest(ctx, ACT_GET_SAMPLERATE, 72, streamer, async, outRequestId, 64, 72, nullptr,
                         nullptr);
}

double ZEMa_SetSampleRate_ByZarazEx(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                    double rate, uint32_t flags, int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return 0.0;
    MaskDouble a{streamerMask, rate, flags};
    return DoubleRequest(ctx, ACT_SET_SAMPLERATE, 80, graphManager, async, outRequestId, 64, 72,
                         FillValueMask, &a);
}

double ZEMa_SetSampleRate_ByStreamer(ZeModule* ctx, ZeModuleId streamer, double rate, int32_t async,
                                     uint32_t* outRequestId) {
    if (!ctx)
        return 0.0;
    MaskDouble a{0, rate, 0};
    return DoubleRequest(ctx, ACT_SET_SAMPLERATE, 80, streamer, async, outRequestId, 64, 72, FillValue, &a);
}

double ZEMa_GetStreamerLatency_ByZarazEx(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                         uint32_t direction, int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return 0.0;
    MaskDouble a{streamerMask, 0, direction};
    // The latency answer has its double at 72, eight bytes later than the frame size and sample
    // rate answers, so the minimum rises to 80.
    return DoubleRequest(ctx, ACT_GET_LATENCY, 72, graphManager, async, outRequestId, 72, 80,
                         FillDirectionMask, &a);
}

double ZEMa_GetStreamerLatency_ByStreamer(ZeModule* ctx, ZeModuleId streamer, uint32_t direction,
                                          int32_t async, uint32_t* outRequestId) {
    if (!ctx)
        return 0.0;
    MaskDouble a{0, 0, direction};
    return DoubleRequest(ctx, ACT_GET_LATENCY, 72, streamer, async, outRequestId, 72, 80, FillDirectionMask,
                         &a);
}

// The ByZaraz forms drop their last argument and pass no place for a request id. With async set
// they therefore always return 0.0 and the request cannot be traced; callers who need the id use
// the Ex forms.
ZEMA_API double ZEMa_GetFrameSize_ByZaraz(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                          int32_t async, uint32_t) {
    return ZEMa_GetFrameSize_ByZarazEx(ctx, graphManager, streamerMask, async, nullptr);
}

ZEMA_API double ZEMa_SetFrameSize_ByZaraz(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                          double frameSize, int32_t async, uint32_t) {
    return ZEMa_SetFrameSize_ByZarazEx(ctx, graphManager, streamerMask, frameSize, async, nullptr);
}

ZEMA_API double ZEMa_GetSampleRate_ByZaraz(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                           uint32_t selector, int32_t async, uint32_t) {
    return ZEMa_GetSampleRate_ByZarazEx(ctx, graphManager, streamerMask, selector, async, nullptr);
}

ZEMA_API double ZEMa_SetSampleRate_ByZaraz(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                           double rate, uint32_t flags, int32_t async, uint32_t) {
    return ZEMa_SetSampleRate_ByZarazEx(ctx, graphManager, streamerMask, rate, flags, async, nullptr);
}

ZEMA_API double ZEMa_GetStreamerLatency_ByZaraz(ZeModule* ctx, ZeModuleId graphManager, uint64_t streamerMask,
                                                uint32_t direction, int32_t async, uint32_t) {
    return ZEMa_GetStreamerLatency_ByZarazEx(ctx, graphManager, streamerMask, direction, async, nullptr);
}

// Returns 1 when the entry reports the message as handled, even if no usable answer came back. In
// that case *outData and *outSize are not written, so callers should clear them first. A reply
// block has to be freed by the caller.
ZEMA_API uint32_t ZEMa_SendUserMessage(ZeModule* ctx, ZeModuleId target, uint32_t userCode, const void* data,
                                       uint32_t size, void** outData, uint32_t* outSize, int32_t async,
                                       uint32_t* outRequestId) {
    if (!ctx)
        return 0;
    Request r(ctx, ACT_USER_MESSAGE, 72 + size_t{size}, target, async);
    SetU32(r.p(), 56, userCode);
    SetU32(r.p(), 60, size);
    // The offset at 64 is set only if there is data to point to. With null data and a nonzero size
    // the size is still sent, followed by zero bytes and with an offset of 0.
    if (size && data) {
        SetU32(r.p(), 64, 72);
        std::memcpy(r.p() + 72, data, size);
    }
    const uint8_t* a = r.Send(outRequestId, 72);
    if (!r.completed())
        return 0;
    if (a) {
        uint32_t m = GetU32(a, 60);
        // A reply length that does not fit the answer is treated as no reply, and the call still
        // counts as handled.
        if (uint64_t{72} + m > r.answerSize())
            m = 0;
        if (outData) {
            *outData = nullptr;
            if (m > 0) {
                void* reply = std::malloc(m);
                if (reply)
                    std::memcpy(reply, a + 72, m);
                *outData = reply;
            }
        }
        if (outSize)
            *outSize = m;
    }
    return 1;
}

// ---- notifications ----

namespace {

// Common path for adding and removing a registration; only the code differs. The class decides how
// the subject is read and where the request goes, and a class with the wrong subject size is
// refused.
uint32_t Registration(ZeModule* ctx, uint32_t code, const void* subject, uint32_t subjectSize, uint32_t cls,
                      uint32_t ntf, int32_t async, uint32_t* outRequestId) {
    if (!ctx || !subject)
        return 0;
    ZeModuleId target;
    if (cls == REG_CLASS_MODULE && subjectSize == 16) {
        std::memcpy(&target, subject, 16);
    } else if (cls == REG_CLASS_ZETS && subjectSize == 24) {
        // A zets subject has its manager's id at byte 8, and the manager is the module that
        // receives the request.
        std::memcpy(&target, static_cast<const uint8_t*>(subject) + 8, 16);
    } else if (cls == REG_CLASS_STATION && subjectSize == 8) {
        target = {0, GetU64(subject, 0)};
    } else {
        return 0;
    }
    // A station is needed in each case. Module number 0 is allowed for a station subject alone,
    // where it addresses the station itself.
    if (!target.station || (!LowPart(target.module) && cls != REG_CLASS_STATION))
        return 0;
    // The registration fields take the 32 bytes from 56, and the subject follows at 88: a zets
    // subject gives 88 + 24 = 112 bytes. The copy means the caller's subject need not outlive the
    // call, even an asynchronous one. The caller's own id is entered as the listener.
    Request r(ctx, code, 88 + size_t{subjectSize}, target, async);
    SetU32(r.p(), 56 + registration::kClass, cls);
    SetU32(r.p(), 56 + registration::kSubjectSize, subjectSize);
    SetU32(r.p(), 56 + registration::kSubject, 88);
    SetU32(r.p(), 56 + registration::kCode, ntf);
    SetModuleId(r.p(), 56 + registration::kListener, ctx->id);
    std::memcpy(r.p() + 88, subject, subjectSize);
    const uint8_t* a = r.Send(outRequestId, 64);
    return a ? GetU32(a, 56) : 0;
}

// Sends a fixed-size report with two words, a text at 64 and optional blocks and texts at offsets
// the caller chooses. Null blocks and null or empty texts are skipped and leave zeros. Offsets
// must lie below size, because the limit for a block is computed as size - at. The result is what
// the entry returns.
int32_t Report(ZeModule* ctx, uint32_t code, const ZeModuleId& target, uint32_t first, uint32_t second,
               const char16_t* text, size_t size, const std::vector<std::pair<size_t, const void*>>& blocks,
               const std::vector<std::pair<size_t, const char16_t*>>& texts) {
    std::vector<uint8_t> p(size, 0);
    // Marked asynchronous and given an empty last id, where Request repeats the caller's id; no
    // answer header is passed either.
    WriteRouting(p.data(), 1, ctx->id, target, ZeModuleId{});
    SetU32(p.data(), 56, first);
    SetU32(p.data(), 60, second);
    if (text)
        CopyWideField(p.data() + 64, text, kWideTextChars);
    for (const auto& [at, block] : blocks)
        if (block)
            std::memcpy(p.data() + at, block, std::min(kReportBlockSize, size - at));
    for (const auto& [at, t] : texts)
        if (t && *t)
            CopyWideField(p.data() + at, t, kWideTextChars);
    if (!ctx->entry)
        return 0;
    ZeMessageHeader h{};
    h.kind = KIND_ACTION;
    h.code = code;
    h.size = static_cast<uint32_t>(size);
    // The payload is a local buffer, so the pointer is valid only until the entry returns.
    h.payload = p.data();
    return ctx->entry(ctx, static_cast<int32_t>(code), nullptr, &h);
}

} // namespace

uint32_t ZEMa_AddNotification(ZeModule* ctx, const void* subject, uint32_t subjectSize, uint32_t cls,
                              uint32_t code, int32_t async, uint32_t* outRequestId) {
    return Registration(ctx, ACT_ADD_NOTIFICATION, subject, subjectSize, cls, code, async, outRequestId);
}

uint32_t ZEMa_RemoveNotification(ZeModule* ctx, const void* subject, uint32_t subjectSize, uint32_t cls,
                                 uint32_t code, int32_t async, uint32_t* outRequestId) {
    return Registration(ctx, ACT_REMOVE_NOTIFICATION, subject, subjectSize, cls, code, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_AddZeModuleNotification(ZeModule* ctx, ZeModuleId module, uint32_t code, int32_t async,
                                               uint32_t* outRequestId) {
    // The size must be the one Registration expects for the class: 16 for a module, 24 for a zets,
    // 8 for a station. Taking the address of the parameter works because the subject is copied
    // before the call returns.
    return ZEMa_AddNotification(ctx, &module, 16, REG_CLASS_MODULE, code, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_RemoveZeModuleNotification(ZeModule* ctx, ZeModuleId module, uint32_t code,
                                                  int32_t async, uint32_t* outRequestId) {
    return ZEMa_RemoveNotification(ctx, &module, 16, REG_CLASS_MODULE, code, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_AddZetsNotification(ZeModule* ctx, ZetsId zets, uint32_t code, int32_t async,
                                           uint32_t* outRequestId) {
    return ZEMa_AddNotification(ctx, &zets, 24, REG_CLASS_ZETS, code, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_RemoveZetsNotification(ZeModule* ctx, ZetsId zets, uint32_t code, int32_t async,
                                              uint32_t* outRequestId) {
    return ZEMa_RemoveNotification(ctx, &zets, 24, REG_CLASS_ZETS, code, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_AddZeStationNotification(ZeModule* ctx, uint64_t stationId, uint32_t code,
                                                int32_t async, uint32_t* outRequestId) {
    return ZEMa_AddNotification(ctx, &stationId, 8, REG_CLASS_STATION, code, async, outRequestId);
}

ZEMA_API uint32_t ZEMa_RemoveZeStationNotification(ZeModule* ctx, uint64_t stationId, uint32_t code,
                                                   int32_t async, uint32_t* outRequestId) {
    return ZEMa_RemoveNotification(ctx, &stationId, 8, REG_CLASS_STATION, code, async, outRequestId);
}

// Wraps a finished record in a 64-byte envelope that holds the record's offset at 56 and its size
// at 60. A 40-byte record makes a message of 104 bytes. A null record with a nonzero size is sent
// as zeros.
int32_t ZEMa_SendNotification(ZeModule* ctx, ZeModuleId target, const void* record, uint32_t size) {
    if (!ctx || !ctx->entry)
        return 0;
    std::vector<uint8_t> p(64 + size_t{size}, 0);
    WriteRouting(p.data(), 1, ctx->id, target, ctx->id);
    SetU32(p.data(), 56, 64);
    SetU32(p.data(), 60, size);
    if (size && record)
        std::memcpy(p.data() + 64, record, size);
    ZeMessageHeader h{};
    h.kind = KIND_ACTION;
    h.code = ACT_NOTIFY;
    h.size = static_cast<uint32_t>(p.size());
    h.payload = p.data();
    return ctx->entry(ctx, static_cast<int32_t>(ACT_NOTIFY), nullptr, &h);
}

// Builds a parameter change record with the new value directly behind its fixed part and hands it
// to ZEMa_SendNotification for the envelope.
int32_t ZEMa_SendZetsNotification(ZeModule* ctx, ZeModuleId target, ZetsId zets, uint32_t paramId,
                                  const void* value, uint32_t size) {
    if (!ctx)
        return 0;
    std::vector<uint8_t> rec(parameter_changed::kSize + size_t{size}, 0);
    SetU32(rec.data(), notify_record::kCode, NTF_PARAMETER_CHANGED);
    SetModuleId(rec.data(), notify_record::kSource, ctx->id);
    SetModuleId(rec.data(), notify_record::kTarget, target);
    SetU32(rec.data(), parameter_changed::kParamId, paramId);
    SetZetsId(rec.data(), parameter_changed::kZets, zets);
    // This offset counts from the start of the record, not of the message, so the record stays
    // valid when the envelope is taken off.
    SetU32(rec.data(), parameter_changed::kValue, parameter_changed::kSize);
    SetU32(rec.data(), parameter_changed::kValueSize, size);
    if (value && size)
        std::memcpy(rec.data() + parameter_changed::kSize, value, size);
    return ZEMa_SendNotification(ctx, target, rec.data(), static_cast<uint32_t>(rec.size()));
}

// Builds its own payload rather than using Report, because the number of blocks varies: the count
// is at 588, the offset of the first block at 592 and the blocks follow from 600, kReportBlockSize
// bytes apart. With null blocks the count is still sent, followed by zeroed blocks.
int32_t ZEMa_NotifyZetsAdded(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                             const char16_t* text, const void* blocks, uint32_t count) {
    if (!ctx)
        return 0;
    size_t size = 600 + kReportBlockSize * size_t{count};
    std::vector<uint8_t> all;
    if (blocks && count)
        all.assign(static_cast<const uint8_t*>(blocks),
                   static_cast<const uint8_t*>(blocks) + kReportBlockSize * count);
    std::vector<uint8_t> p(size, 0);
    WriteRouting(p.data(), 1, ctx->id, target, ZeModuleId{});
    SetU32(p.data(), 56, first);
    SetU32(p.data(), 60, second);
    if (text)
        CopyWideField(p.data() + 64, text, kWideTextChars);
    SetU32(p.data(), 588, count);
    SetU32(p.data(), 592, 600);
    if (!all.empty())
        std::memcpy(p.data() + 600, all.data(), all.size());
    if (!ctx->entry)
        return 0;
    ZeMessageHeader h{};
    h.kind = KIND_ACTION;
    h.code = NTF_ZETS_ADDED;
    h.size = static_cast<uint32_t>(size);
    h.payload = p.data();
    return ctx->entry(ctx, static_cast<int32_t>(NTF_ZETS_ADDED), nullptr, &h);
}

int32_t ZEMa_NotifyZetsRemoved(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                               const char16_t* text, const void* block) {
    if (!ctx || !text || !block)
        return 0;
    // The single block is stored at 592 itself, where the added report keeps an offset, so
    // receivers have to tell the two layouts apart by the message code.
    return Report(ctx, NTF_ZETS_REMOVED, target, first, second, text, kReportPayloadSize, {{592, block}}, {});
}

int32_t ZEMa_NotifyZetsChanged(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                               const char16_t* text, const void* block) {
    if (!ctx || !text || !block)
        return 0;
    return Report(ctx, NTF_ZETS_CHANGED, target, first, second, text, kReportPayloadSize, {{592, block}}, {});
}

int32_t ZEMa_NotifyConnectionAdded(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                                   const char16_t* text, const void* block) {
    if (!ctx || !text || !block)
        return 0;
    return Report(ctx, NTF_CONNECTION_ADDED, target, first, second, text, kReportPayloadSize, {{592, block}},
                  {});
}

int32_t ZEMa_NotifyConnectionRemoved(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                                     const char16_t* text, const void* block, const char16_t* text2) {
    if (!ctx || !text || !block || !text2)
        return 0;
    // The second text has its own field at 1776 in the same fixed-size payload, behind the block.
    return Report(ctx, NTF_CONNECTION_REMOVED, target, first, second, text, kReportPayloadSize,
                  {{592, block}}, {{1776, text2}});
}

int32_t ZEMa_NotifyZetsDialog(ZeModule* ctx, ZeModuleId target, uint32_t first, uint32_t second,
                              const char16_t* text, const char16_t* text2, const char16_t* text3) {
    // text3 is left out of the check on purpose of the layout: Report skips a null text and its
    // field at 1118 stays empty.
    if (!ctx || !text || !text2)
        return 0;
    return Report(ctx, NTF_ZETS_DIALOG, target, first, second, text, kReportPayloadSize, {},
                  {{1776, text2}, {1118, text3}});
}

} // extern "C"
