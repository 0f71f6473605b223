/*
 * Keeps the constant tables behind the message layer and the lookups over them. The first table
 * gives an action's handler, fixed sizes and answer code; the second gives the smallest record
 * accepted for some notifications. FindAction is the scan that AnswerCodeFor builds on, while
 * ZeModuleManager::DeliverNotification calls MinNotificationSize before it touches a record's
 * slots. Nothing here changes at run time, so the calls need no order.
 */
#include "zema/zemessages.h"

#include "zema/zebinding.h"
#include "zema/zemodule.h"

#include <algorithm>
#include <iterator>

namespace {

using H = ActionHandler;

// Sizes in bytes. Variable parts (n, m, k, per-entry data) are added by the sender.
// ACT_ADD_HOST_MODULE and ACT_ADD_ZARAZ_TO_STREAMER carry real addresses and keep native widths
// (608 and 296 bytes on a 64-bit build, 600 and 192 with 32-bit pointers).
constexpr ActionInfo kActions[] = {
    {ACT_ADD_ZETS, "ACT_ADD_ZETS", H::GraphManager, 600, 88, 1},
    {ACT_REMOVE_ZETS, "ACT_REMOVE_ZETS", H::GraphManager, 96, 88, 2},
    {ACT_CONNECT, "ACT_CONNECT", H::GraphOrStreamer, 152, 184, 3},
    {ACT_DISCONNECT, "ACT_DISCONNECT", H::GraphOrStreamer, 136, 144, 4},
    {ACT_SET_ZETS_INFO, "ACT_SET_ZETS_INFO", H::GraphManager, 128, 88, 5},
    {ACT_REMOVE_ALL_ZETS, "ACT_REMOVE_ALL_ZETS", H::GraphManager, 72, 64, 6},
    {ACT_GET_ZETS_INFO, "ACT_GET_ZETS_INFO", H::GraphManager, 88, 128, 7},
    {ACT_SET_PARAMETER, "ACT_SET_PARAMETER", H::GraphManager, 112, 96, 8},
    {ACT_GET_PARAMETER, "ACT_GET_PARAMETER", H::GraphManager, 104, 104, 9},
    {ACT_GETUIMODULE, "ACT_GETUIMODULE", H::Engine, 56, 64, 12},
    {ACT_SET_STREAMER_INFO, "ACT_SET_STREAMER_INFO", H::Streamer, 96, 80, 18},
    {ACT_GET_STREAMER_INFO, "ACT_GET_STREAMER_INFO", H::Streamer, 72, 96, 19},
    {ACT_SET_FRAMESIZE, "ACT_SET_FRAMESIZE", H::GraphOrStreamer, 72, 72, 22},
    {ACT_SET_SAMPLERATE, "ACT_SET_SAMPLERATE", H::GraphOrStreamer, 80, 72, 23},
    {ACT_GET_FRAMESIZE, "ACT_GET_FRAMESIZE", H::GraphOrStreamer, 64, 72, 22},
    {ACT_GET_SAMPLERATE, "ACT_GET_SAMPLERATE", H::GraphOrStreamer, 72, 72, 23},
    {ACT_GET_NUM_IO, "ACT_GET_NUM_IO", H::GraphManager, 96, 104, 26},
    {ACT_GET_CONNECTION, "ACT_GET_CONNECTION", H::GraphOrStreamer, 120, 168, 28},
    {ACT_START_STREAMING, "ACT_START_STREAMING", H::GraphOrStreamer, 64, 72, 29},
    {ACT_STOP_STREAMING, "ACT_STOP_STREAMING", H::GraphOrStreamer, 64, 72, 29},
    {ACT_GET_LATENCY, "ACT_GET_LATENCY", H::GraphOrStreamer, 72, 80, 31},
    {ACT_GETSTATIONLIST, "ACT_GETSTATIONLIST", H::Engine, 64, 72, 32},
    {ACT_GET_MODULE_LIST, "ACT_GET_MODULE_LIST", H::Engine, 64, 72, 34},
    {ACT_GET_ZETS_LIST, "ACT_GET_ZETS_LIST", H::GraphManager, 80, 72, 36},
    {ACT_ADD_ZEMODULE, "ACT_ADD_ZEMODULE", H::Engine, 592, 600, 40},
    {ACT_REMOVE_ZEMODULE, "ACT_REMOVE_ZEMODULE", H::Engine, 56, 64, 41},
    {ACT_USER_MESSAGE, "ACT_USER_MESSAGE", H::AnyModule, 72, 72, 45},
    {ACT_GET_RTWATCH_INFO, "ACT_GET_RTWATCH_INFO", H::GraphManager, 88, 400, 70},
    {ACT_GET_RTWATCH_LIST, "ACT_GET_RTWATCH_LIST", H::GraphManager, 80, 72, 71},
    {ACT_LISTEN_PARAMETER, "ACT_LISTEN_PARAMETER", H::GraphManager, 96, 96, 72},
    {ACT_OPEN_STREAMER_DIALOG, "ACT_OPEN_STREAMER_DIALOG", H::GraphOrStreamer, 64, 72, 384},
    {ACT_OPEN_ZETS_DIALOG, "ACT_OPEN_ZETS_DIALOG", H::GraphManager, 88, 96, 385},
    {ACT_ADD_NOTIFICATION, "ACT_ADD_NOTIFICATION", H::Target, 88, 64, 386},
    {ACT_REMOVE_NOTIFICATION, "ACT_REMOVE_NOTIFICATION", H::Target, 88, 64, 387},
    {ACT_IS_STREAMING, "ACT_IS_STREAMING", H::Streamer, 56, 72, 515},
    {NTF_ZETS_ADDED, "NTF_ZETS_ADDED", H::Target, 600, 0, 0},
    {NTF_ZETS_REMOVED, "NTF_ZETS_REMOVED", H::Target, 2304, 0, 0},
    {NTF_ZETS_CHANGED, "NTF_ZETS_CHANGED", H::Target, 2304, 0, 0},
    {NTF_CONNECTION_ADDED, "NTF_CONNECTION_ADDED", H::Target, 2304, 0, 0},
    {NTF_CONNECTION_REMOVED, "NTF_CONNECTION_REMOVED", H::Target, 2304, 0, 0},
    {NTF_ZETS_DIALOG, "NTF_ZETS_DIALOG", H::Target, 2304, 0, 0},
    {ACT_MODULE_ADD_REGISTRATION, "ACT_MODULE_ADD_REGISTRATION", H::Target, 64, 80, 4096},
    {ACT_ADD_ZARAZ_TO_STREAMER, "ACT_ADD_ZARAZ_TO_STREAMER", H::GraphOrStreamer, sizeof(ZarazStreamerBinding),
     96, 4098},
    {ACT_NOTIFY, "ACT_NOTIFY", H::Engine, 64, 0, 0},
    {ACT_RELEASE_ANSWER, "ACT_RELEASE_ANSWER", H::Engine, 0, 0, 0},
    {ACT_ADD_HOST_MODULE, "ACT_ADD_HOST_MODULE", H::Engine, kAddHostModuleRequestSize, 600, 16385},
};

struct MinSize {
    uint32_t code;
    // Inclusive limit in bytes: a record of exactly this size passes.
    uint32_t size;
};
// For the records whose slots DeliverNotification re-points, the size ends where the embedded data
// begins. NTF_ZETS_ADDED has slots at 112 and 116, so 116 + 4 = 120; a lower value would let those
// slots be read and written past the end of the record.
constexpr MinSize kNotificationMinSizes[] = {
    {NTF_PARAMETER_CHANGED, 80},  {NTF_ZETS_ADDED, 120},         {NTF_ZETS_REMOVED, 120},
    {NTF_ZETS_CHANGED, 128},      {NTF_CONNECTION_ADDED, 160},   {NTF_CONNECTION_REMOVED, 160},
    {NTF_ZETS_DIALOG, 88},        {NTF_PIN_FORMAT_CHANGED, 216}, {NTF_PARAMETER_DECLARED, 384},
    {NTF_PARAMETER_UPDATED, 392}, {NTF_PARAMETER_REMOVED, 88},   {NTF_PIN_ADDED, 152},
    {NTF_PIN_REMOVED, 88},        {NTF_PIN_COUNT_CHANGED, 96},
};

} // namespace

// Scans the rows for an exact match, so the lookup does not depend on row order, but ActionTable
// promises code order and new rows must keep it. Codes 2048 to 2053 have rows because they may be
// sent as actions; other notifications, such as 1040, give null.
const ActionInfo* FindAction(uint32_t code) {
    auto it = std::find_if(std::begin(kActions), std::end(kActions),
                           [code](const ActionInfo& a) { return a.code == code; });
    // std::end is one past the last row and must not be handed out. An iterator of a plain array
    // is a pointer, so a hit is returned as it stands and stays valid for the whole run.
    return it == std::end(kActions) ? nullptr : it;
}

// count is written without a test, so it must point at a variable.
const ActionInfo* ActionTable(size_t* count) {
    *count = std::size(kActions);
    return kActions;
}

// A row with answer code 0 is treated like a missing row: both give back the code itself.
// ACT_SET_FRAMESIZE (20) gives 22 and ACT_STOP_STREAMING (30) gives 29, while 2048 gives 2048.
uint32_t AnswerCodeFor(uint32_t code) {
    const ActionInfo* a = FindAction(code);
    return a && a->answerCode ? a->answerCode : code;
}

uint32_t MinNotificationSize(uint32_t code) {
    for (const MinSize& m : kNotificationMinSizes)
        if (m.code == code)
            return m.size;
    // Codes without a row still need 40 bytes, because delivery reads the target module at offset
    // 24.
    return notify_record::kMinSize;
}
