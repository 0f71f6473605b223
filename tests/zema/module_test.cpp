/*
 * Drives a running station from its host module, through the client functions and through raw
 * requests at the engine entry, and checks answers, delivered events and blocks still held. A
 * synchronous request made on the station's thread brings its answer back in the call; an
 * asynchronous one is answered later through HostEvents, after messages have been pumped. The
 * recorders behind HostEvents, lib and graph accumulate, so tests clear them before the step they
 * measure. Data from client functions goes back through ZEMa_ReleaseData, and a raw answer's
 * payload through ACT_RELEASE_ANSWER.
 */
#include <cstring>
#include <map>
#include <thread>

#include "tests/zema/engine_fixture.h"
#include "zema/zebinding.h"

namespace {

// Joins two bytes with the lower one first, so the offset need not be aligned. The caller must
// make sure that at + 1 is still inside the buffer.
uint16_t GetU16At(const uint8_t* b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// ok is the return value of the engine entry, and answer is the header as the engine left it. When
// a payload is present, the test has to release it.
struct Sent {
    int32_t ok;
    ZeMessageHeader answer;
};

// Sends a raw request from the host module through the engine entry.
Sent SendRaw(ZeModule* ctx, uint32_t code, std::vector<uint8_t>& payload, bool async) {
    // Overwrites the flag, source and reply-to in the caller's payload but leaves the target
    // alone, so callers set that first. The payload must be at least as long as the routing block.
    SetU32(payload.data(), routing::kAsync, async ? 1 : 0);
    SetModuleId(payload.data(), routing::kSource, ctx->id);
    SetModuleId(payload.data(), routing::kReplyTo, ctx->id);
    ZeMessageHeader request{};
    request.kind = KIND_ACTION;
    request.size = static_cast<uint32_t>(payload.size());
    request.code = code;
    request.payload = payload.data();
    Sent s{};
    // Preset to KIND_ANSWER so that a later check for KIND_ACTION proves the engine rewrote the
    // header of a request it did not answer in the call.
    s.answer.kind = KIND_ANSWER;
    s.ok = ctx->entry(ctx, static_cast<int32_t>(code), &s.answer, &request);
    return s;
}

} // namespace

TEST_F(EngineTest, TestModuleLoadsAsModuleTwoAndIsListed) {
    ZeModuleId id = LoadTestModule();
    EXPECT_EQ(id.module, 2u);
    EXPECT_EQ(id.station, host.station);
    ASSERT_TRUE(lib.handle);

    void* list = nullptr;
    // The result is the number of entries. It must be 2 before entries[1] is read below.
    ASSERT_EQ(ZEMa_GetModuleList(ctx, 0, &list, 1, 0, nullptr), 2u);
    auto* entries = static_cast<ZeModuleListEntry*>(list);
    EXPECT_STREQ(entries[0].info.name, kHostModuleName);
    EXPECT_EQ(entries[0].info.kind, ZEMODULE_KIND_HOST);
    EXPECT_EQ(entries[1].id.module, 2u);
    EXPECT_STREQ(entries[1].info.name, "TestModule");
    EXPECT_EQ(std::u16string(entries[1].path), kTestModulePath());
    EXPECT_EQ(ZEMa_ReleaseData(list), 1u);
    EXPECT_EQ(ZEMa_ReleaseData(nullptr), 0u);

    // The answer itself: 72 bytes and one 592-byte entry per module.
    std::vector<uint8_t> p(64, 0);
    // The station's own list is asked for by naming the host module as target. Offset 56, the
    // first field behind the routing block, holds the flags.
    SetModuleId(p.data(), routing::kTarget, ctx->id);
    SetU32(p.data(), 56, 1);
    Sent s = SendRaw(ctx, ACT_GET_MODULE_LIST, p, false);
    ASSERT_EQ(s.ok, 1);
    EXPECT_EQ(s.answer.size, 72u + 2 * 592);
    EXPECT_EQ(GetU32(s.answer.payload, 60), 2u);
    EXPECT_EQ(GetU32(s.answer.payload, 64), 72u);
    // The list starts at 72, the second entry at 72 + 592 = 664, and its id lies 576 bytes further
    // on, at 1240.
    EXPECT_EQ(GetU64(s.answer.payload, 72 + 592 + 576), 2u);
    // The entry takes a header pointer as its last argument, but for this code the answer's
    // payload is passed in that place, hence the cast.
    ctx->entry(ctx, ACT_RELEASE_ANSWER, nullptr, static_cast<ZeMessageHeader*>(s.answer.payload));

    // Flags other than 1 list nothing; another station's list is not answered here.
    EXPECT_EQ(ZEMa_GetModuleList(ctx, 0, &list, 0, 0, nullptr), 0u);
    EXPECT_EQ(ZEMa_GetModuleList(ctx, host.station + 1, &list, 1, 0, nullptr), 0u);

    // Numbers are not reused: remove, load again gives 3.
    EXPECT_EQ(ZEMa_RemoveZeModule(ctx, &id, 0, nullptr), 1u);
    // The module's instance is already gone when the removing call returns; no pumping is needed.
    EXPECT_EQ(lib.instances(), 0);
    EXPECT_EQ(LoadTestModule().module, 3u);
}

TEST_F(EngineTest, RelativePathsLoadFromTheProgramFolderOnly) {
    // The tests' program folder holds the test module; the current folder never counts.
    ZeModuleId id = ZEMa_AddZeModule(ctx, u"zema_test_module.so", 0, 0, 0, 0, nullptr);
    EXPECT_EQ(id.module, 2u);
    // A backslash works as a separator, and loading the same file again gives a second module with
    // a number of its own. The path that climbs with .. is refused with module number 0.
    EXPECT_EQ(ZEMa_AddZeModule(ctx, u".\\zema_test_module.so", 0, 0, 0, 0, nullptr).module, 3u);
    EXPECT_EQ(ZEMa_AddZeModule(ctx, u"../tests/zema_test_module.so", 0, 0, 0, 0, nullptr).module, 0u);
}

TEST_F(EngineTest, LoadFailuresReturnZero) {
    EXPECT_EQ(ZEMa_AddZeModule(ctx, u"no_such_module.so", 0, 0, 0, 0, nullptr).module, 0u);
    // A file that is not a library.
    std::string self = std::string(QHD_SOURCE_DIR) + "/tests/zema/CMakeLists.txt";
    // Widens byte by byte, which is correct only for ASCII paths.
    std::u16string wide(self.begin(), self.end());
    EXPECT_EQ(ZEMa_AddZeModule(ctx, wide.c_str(), 0, 0, 0, 0, nullptr).module, 0u);
}

// Every action code of the table, sent synchronously and asynchronously to the test module
// or to the station: the answer's size and, for the asynchronous form, its code.
TEST_F(EngineTest, EveryActionCodeIsAnsweredWithItsSizeAndCode) {
    ZeModuleId module = LoadTestModule();
    ASSERT_EQ(module.module, 2u);
    // Answers whose size depends on what the test module hands out.
    const std::map<uint32_t, uint32_t> variable = {
        {ACT_GET_ZETS_INFO, 128 + 2 * 17 + 2 * 9},
        {ACT_GET_STREAMER_INFO, 96 + 42},
        {ACT_GET_ZETS_LIST, 72 + 2 * 24},
        {ACT_GET_RTWATCH_LIST, 72 + 3 * 4},
        {ACT_GETSTATIONLIST, 72 + 16},
        {ACT_GET_MODULE_LIST, 72},
    };
    size_t count = 0;
    const ActionInfo* table = ActionTable(&count);
    int checked = 0;
    for (size_t i = 0; i < count; ++i) {
        const ActionInfo& a = table[i];
        // Actions without an answer have nothing to check. Adding or removing modules would change
        // the set the loop works with, and removal would take away the module it addresses.
        if (a.answerCode == 0 || a.code == ACT_ADD_HOST_MODULE || a.code == ACT_ADD_ZEMODULE ||
            a.code == ACT_REMOVE_ZEMODULE)
            continue;
        for (bool async : {false, true}) {
            SCOPED_TRACE(std::string(a.name) + (async ? " async" : " sync"));
            std::vector<uint8_t> p(a.requestSize, 0);
            SetModuleId(p.data(), routing::kTarget, module);
            // A registration needs a subject: 16 bytes that start at offset 88. The resize to 104
            // bytes must come before the id is written at 88, or the write could run past the
            // vector.
            if (a.code == ACT_ADD_NOTIFICATION || a.code == ACT_REMOVE_NOTIFICATION) {
                SetU32(p.data(), 56, REG_CLASS_MODULE);
                SetU32(p.data(), 60, 16);
                SetU32(p.data(), 64, 88);
                SetU32(p.data(), 68, 2062);
                p.resize(88 + 16);
                SetModuleId(p.data(), 88, module);
            }
            // The two ids lie at the streamer and graph manager offsets of ZarazStreamerBinding;
            // here the one test module fills both places.
            if (a.code == ACT_ADD_ZARAZ_TO_STREAMER) {
                SetModuleId(p.data(), 56, module);
                SetModuleId(p.data(), 72, module);
            }
            if (a.code == ACT_GET_MODULE_LIST)
                SetU32(p.data(), 56, 0);
            // Examples of the variable sizes: the path has 16 characters and the name 8, so with
            // terminators the zets information takes 128 + 34 + 18 = 180 bytes. Two 24-byte ids
            // make a zets list of 72 + 48 = 120.
            uint32_t expected = variable.count(a.code) ? variable.at(a.code) : a.answerSize;
            // Both recorders are emptied so that the first host event and the last module event
            // looked at below belong to this request.
            HostEvents().clear();
            lib.clear();
            Sent s = SendRaw(ctx, a.code, p, async);
            if (!async) {
                ASSERT_EQ(s.ok, 1);
                ASSERT_NE(s.answer.payload, nullptr);
                EXPECT_EQ(s.answer.size, expected);
                // The answer carries the request's routing block.
                EXPECT_EQ(GetU64(s.answer.payload, routing::kTarget), module.module);
                // Releasing returns 0 even when it works, so the return value proves nothing; the
                // block count after the loop does.
                EXPECT_EQ(ctx->entry(ctx, static_cast<int32_t>(ACT_RELEASE_ANSWER), nullptr,
                                     static_cast<ZeMessageHeader*>(s.answer.payload)),
                          0);
            } else {
                // An asynchronous request also returns 0. It differs from a failed one only in the
                // answer event that follows.
                EXPECT_EQ(s.ok, 0);
                EXPECT_EQ(s.answer.kind, KIND_ACTION);
                EXPECT_EQ(s.answer.size, 0u);
                ASSERT_TRUE(PumpUntil([] { return !HostEvents().empty(); }));
                const HostEvent& e = HostEvents().front();
                EXPECT_EQ(e.kind, KIND_ANSWER);
                // Compared with the table's answer code and not with a.code, because some actions
                // are answered under another code.
                EXPECT_EQ(static_cast<uint32_t>(e.code), a.answerCode);
                EXPECT_EQ(e.size, expected);
                EXPECT_NE(GetU32(e.bytes.data(), routing::kAsync), 0u);
            }
            // Requests the engine answers itself need not show up at the module, so the module's
            // events are checked just for the others.
            bool engineAnswered = a.handler == ActionHandler::Engine;
            if (!engineAnswered) {
                auto events = lib.All();
                ASSERT_FALSE(events.empty());
                EXPECT_EQ(static_cast<uint32_t>(events.back().code), a.code);
            }
            ++checked;
        }
    }
    // Guards against a loop that skips nearly everything and still passes: at least 35 codes, each
    // in both forms.
    EXPECT_GE(checked, 2 * 35);
    EXPECT_EQ(lib.liveBlocks(), 0); // every block handed out came back
}

TEST_F(EngineTest, ClientFunctionsReadTheirAnswers) {
    ZeModuleId m = LoadTestModule();
    ZetsId zets{5, m};

    ZetsInfoOut info{};
    // The mask asks for 24 bits and the result has just the lowest four set, so a caller has to go
    // by the result and not by what was asked for.
    EXPECT_EQ(ZEMa_GetZetsInfo(ctx, zets, &info, 0xFFFFFF, 0, nullptr), 0xFu);
    EXPECT_EQ(info.exists, 1u);
    EXPECT_EQ(info.inputs, 2u);
    EXPECT_EQ(std::u16string(info.path), u"C:\\fx\\sorvik.dll");
    EXPECT_EQ(std::u16string(info.name), u"Analyzer");
    // Path and name are separate blocks, and each needs its own release.
    ZEMa_ReleaseData(info.path);
    ZEMa_ReleaseData(info.name);

    void* list = nullptr;
    ASSERT_EQ(ZEMa_GetZetsList(ctx, m, &list, 0, 0, nullptr), 2u);
    EXPECT_EQ(static_cast<ZetsId*>(list)[1].zets, 9u);
    ZEMa_ReleaseData(list);

    uint32_t n = 0;
    uint32_t* ids = nullptr;
    EXPECT_EQ(ZEMa_GetRtWatchList(ctx, zets, &n, &ids, 0, nullptr), 1u);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(ids[2], 52u);
    ZEMa_ReleaseData(ids);

    // Streamer information: the driver list comes back with its slots pointing into the block.
    void* infoBlock = nullptr;
    ASSERT_EQ(ZEMa_GetStreamerInfo(ctx, m, &infoBlock, 0, nullptr), 1u);
    const uint8_t* b = static_cast<uint8_t*>(infoBlock);
    EXPECT_EQ(GetU32(b, 8), 1u);
    EXPECT_EQ(GetU32(b, 12), 42u);
    const uint8_t* data = SlotData(b, 16);
    // The slot at 16 leads to offset 24. From there 8 bytes of header, two 12-byte entries and the
    // texts with their terminators (6 and 4 bytes) make the 42 bytes reported at offset 12.
    ASSERT_EQ(data, b + 24);
    EXPECT_EQ(GetU32(data, 0), 2u);
    // The text slot lies 8 bytes into an entry: 24 + 8 + 8 = 40 for the first, and 12 bytes later,
    // at 52, for the second. Nested slots are also resolved against the start of the whole block.
    EXPECT_STREQ(reinterpret_cast<const char*>(SlotData(b, 24 + 8 + 8)), "Alpha");
    EXPECT_STREQ(reinterpret_cast<const char*>(SlotData(b, 24 + 8 + 12 + 8)), "Bet");
    ZEMa_ReleaseData(infoBlock);

    // A user message comes back reversed.
    const char msg[] = {1, 2, 3};
    void* reply = nullptr;
    uint32_t replySize = 0;
    EXPECT_EQ(ZEMa_SendUserMessage(ctx, m, 77, msg, 3, &reply, &replySize, 0, nullptr), 1u);
    ASSERT_EQ(replySize, 3u);
    EXPECT_EQ(static_cast<uint8_t*>(reply)[0], 3);
    ZEMa_ReleaseData(reply);

    // Parameter 50 is a 24-byte watch: capacity 0 gets that room; a small buffer takes what fits.
    uint8_t value[8] = {};
    // The size goes in as the buffer's capacity and comes back as the number of bytes copied: 8 of
    // the 24, with the last byte of the buffer filled.
    uint32_t size = sizeof value;
    EXPECT_EQ(ZEMa_GetZetsParameter(ctx, zets, 50, value, &size, 0, 1, 1, 0, nullptr), 1u);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(value[7], 8);
    // Input data is copied into the value room before the node answers.
    uint8_t in[4] = {10, 20, 30, 40};
    // The size must be set again because the previous call left 8 in it, twice the length of this
    // buffer. The results 11 and 44 come from the inputs 10 and 40, so the node did see them.
    size = sizeof in;
    EXPECT_EQ(ZEMa_GetZetsParameter(ctx, zets, 9, in, &size, 1, 0, 0, 0, nullptr), 1u);
    EXPECT_EQ(in[0], 11);
    EXPECT_EQ(in[3], 44);

    double v = 1.5;
    // The result is the number of bytes set, so a length of 0 cannot be told from a failure.
    EXPECT_EQ(ZEMa_SetZetsParameter(ctx, zets, 3, &v, sizeof v, 0, 0, 0, nullptr), 8u);
    EXPECT_EQ(ZEMa_SetZetsParameter(ctx, zets, 3, &v, 0, 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(ZEMa_ListenParameter(ctx, zets, 3, 1, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_GetZetsNumIO(ctx, zets, 1, 0, nullptr), 3u);
    EXPECT_EQ(ZEMa_StartStopStreaming(ctx, 1, m, 0, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_IsStreaming(ctx, m, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_GetSampleRate_ByZaraz(ctx, m, 1, 1, 0, 0), 4096.0 + 23);
    EXPECT_EQ(ZEMa_SetFrameSize_ByStreamer(ctx, m, 256.0, 0, nullptr), 4096.0 + 20);
    EXPECT_EQ(ZEMa_GetStreamerLatency_ByZaraz(ctx, m, 1, 0, 0, 0), 128.0);
    ConnectionHandle h = ZEMa_ConnectZetsPin(ctx, zets, 0, zets, 1, 0, nullptr);
    EXPECT_EQ(h.connectionId, 1u);
    EXPECT_EQ(ZEMa_ModuleAddRegistration(ctx, m, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_AddZets(ctx, u"", m, 0, nullptr).zets, 5u);
    // An empty text is a valid argument and yields a node, while null gives the failure value 0.
    EXPECT_EQ(ZEMa_AddZets(ctx, nullptr, m, 0, nullptr).zets, 0u);
    EXPECT_EQ(lib.liveBlocks(), 0);

    // The stream mask 0 reaches the module as all ones.
    lib.clear();
    ZEMa_StartStopStreaming(ctx, 0, m, 0, 0, nullptr);
    auto events = lib.All();
    ASSERT_EQ(events.size(), 1u);
    // The 64-bit stream mask is the first field behind the routing block, at offset 56.
    EXPECT_EQ(GetU64(events[0].bytes, 56), ~0ull);
}

TEST_F(EngineTest, RequestsThatCannotBeDeliveredFailWithoutHanging) {
    ZeModuleId m = LoadTestModule();
    auto start = std::chrono::steady_clock::now();
    // No module 9, and ACT_IS_STREAMING to the host (not a streamer): neither is answered.
    EXPECT_EQ(ZEMa_IsStreaming(ctx, ZeModuleId{9, host.station}, 0, nullptr), 0u);
    EXPECT_EQ(ZEMa_IsStreaming(ctx, host, 0, nullptr), 0u);
    // Both calls together must take less than one answer wait, which shows that the engine gave up
    // at once instead of waiting for the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kAnswerWaitMs));
    // Another station does not exist in local mode.
    EXPECT_EQ(ZEMa_IsStreaming(ctx, ZeModuleId{2, host.station + 5}, 0, nullptr), 0u);
    // A valid request still works after the failed ones, so they left nothing behind that blocks
    // the engine.
    EXPECT_EQ(ZEMa_IsStreaming(ctx, m, 0, nullptr), 1u);

    // A 55-byte request is refused before it is numbered.
    std::vector<uint8_t> p(55, 0);
    ZeMessageHeader request{KIND_ACTION, {}, 0, 55, ACT_IS_STREAMING, p.data()};
    EXPECT_EQ(ctx->entry(ctx, ACT_IS_STREAMING, nullptr, &request), 0);

    // Reports as actions from a module without the report bit are refused silently.
    lib.clear();
    // The temporary vector lives until the end of the full expression, so its pointer is valid
    // during the call but not after it.
    EXPECT_EQ(ZEMa_NotifyZetsChanged(ctx, m, 1, 2, u"x", std::vector<uint8_t>(1184).data()), 0);
    // Gives a message that was queued by mistake time to arrive; without the pause the empty check
    // would pass too early.
    PumpFor(20);
    EXPECT_TRUE(lib.All().empty());
}

TEST_F(EngineTest, SynchronousCallFromAnotherThreadReturnsFailureAndAnswersLater) {
    ZeModuleId m = LoadTestModule();
    // 99 is a value the call is not expected to return, so the zero checked below must have come
    // from the entry.
    uint32_t result = 99, requestId = 0;
    std::thread worker([&] {
        ZeMessageHeader answer{};
        std::vector<uint8_t> p(56, 0);
        WriteRouting(p.data(), 0, ctx->id, m, ctx->id);
        ZeMessageHeader request{KIND_ACTION, {}, 0, 56, ACT_IS_STREAMING, p.data()};
        result = static_cast<uint32_t>(ctx->entry(ctx, ACT_IS_STREAMING, &answer, &request));
        requestId = answer.requestId;
        EXPECT_EQ(answer.size, 0u);
        EXPECT_EQ(answer.kind, KIND_ACTION);
    });
    // The worker writes to the test's variables by reference. They may be read only after the
    // join.
    worker.join();
    EXPECT_EQ(result, 0u);
    ASSERT_TRUE(PumpUntil([] { return !HostEvents().empty(); }));
    EXPECT_EQ(HostEvents()[0].kind, KIND_ANSWER);
    EXPECT_EQ(HostEvents()[0].code, static_cast<int32_t>(ACT_IS_STREAMING));

    // Consecutive requests take consecutive ids.
    uint32_t id1 = 0, id2 = 0;
    // The return value is 0 although the request was accepted; the sign of success is the id
    // written through the last argument.
    EXPECT_EQ(ZEMa_IsStreaming(ctx, m, 1, &id1), 0u);
    EXPECT_EQ(ZEMa_IsStreaming(ctx, m, 1, &id2), 0u);
    EXPECT_EQ(id2, id1 + 1);

    // The client function gives its failure result from a worker thread.
    uint32_t viaClient = 99;
    std::thread([&] { viaClient = ZEMa_IsStreaming(ctx, m, 0, nullptr); }).join();
    EXPECT_EQ(viaClient, 0u);
    // Handles what the last requests left in the queue before the test ends.
    PumpFor(20);
    (void)requestId;
}

TEST_F(EngineTest, ModuleAddedAndRemovedNotificationsReachRegisteredListeners) {
    // Station 0 is not taken as the own station here: the registration fails and the host's id has
    // to be given.
    EXPECT_EQ(ZEMa_AddZeStationNotification(ctx, 0, NTF_ADD_ZEMODULE, 0, nullptr), 0u);
    ASSERT_EQ(ZEMa_AddZeStationNotification(ctx, host.station, NTF_ADD_ZEMODULE, 0, nullptr), 1u);
    ASSERT_EQ(ZEMa_AddZeStationNotification(ctx, host.station, NTF_REMOVE_ZEMODULE, 0, nullptr), 1u);
    HostEvents().clear();
    ZeModuleId m = LoadTestModule();
    ASSERT_TRUE(PumpUntil([] { return !HostEvents().empty(); }));
    const HostEvent& added = HostEvents()[0];
    EXPECT_EQ(added.kind, KIND_NOTIFY);
    EXPECT_EQ(added.code, static_cast<int32_t>(NTF_ADD_ZEMODULE));
    // 40 bytes of header, 16 of module id and 52 of module information make 108, rounded up to 112
    // for 8-byte alignment.
    ASSERT_EQ(added.size, 112u);
    EXPECT_EQ(GetU64(added.bytes.data(), 40), m.module);
    EXPECT_EQ(GetU64(added.bytes.data(), 48), host.station);
    EXPECT_STREQ(reinterpret_cast<const char*>(added.bytes.data() + 56), "TestModule");
    EXPECT_EQ(GetU32(added.bytes.data(), 56 + 36), ZEMODULE_KIND_STREAMER);
    EXPECT_EQ(GetU64(added.bytes.data(), 24), host.module);

    // The reference added points into this list and must not be used after the clear.
    HostEvents().clear();
    ASSERT_EQ(ZEMa_RemoveZeModule(ctx, &m, 0, nullptr), 1u);
    ASSERT_TRUE(PumpUntil([] { return !HostEvents().empty(); }));
    EXPECT_EQ(HostEvents()[0].code, static_cast<int32_t>(NTF_REMOVE_ZEMODULE));
    // A removal carries just the id behind the header: 40 + 16 = 56.
    EXPECT_EQ(HostEvents()[0].size, 56u);
    EXPECT_EQ(GetU64(HostEvents()[0].bytes.data(), 40), m.module);

    // A second registration of the same listener is kept too: two records per event.
    ASSERT_EQ(ZEMa_AddZeStationNotification(ctx, host.station, NTF_ADD_ZEMODULE, 0, nullptr), 1u);
    HostEvents().clear();
    ZeModuleId again = LoadTestModule();
    ASSERT_TRUE(PumpUntil([] { return HostEvents().size() >= 2; }));
    for (const HostEvent& e : HostEvents())
        EXPECT_EQ(GetU64(e.bytes.data(), 40), again.module);
    // Each removal takes away one registration. The listener was registered twice, so two calls
    // succeed and the third returns 0.
    ASSERT_EQ(ZEMa_RemoveZeStationNotification(ctx, host.station, NTF_ADD_ZEMODULE, 0, nullptr), 1u);

    // Unregistered: nothing more arrives.
    ASSERT_EQ(ZEMa_RemoveZeStationNotification(ctx, host.station, NTF_ADD_ZEMODULE, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_RemoveZeStationNotification(ctx, host.station, NTF_ADD_ZEMODULE, 0, nullptr), 0u);
    HostEvents().clear();
    LoadTestModule();
    PumpFor(30);
    EXPECT_TRUE(HostEvents().empty());
}

TEST_F(EngineTest, BindingAGraphToAStreamerRunsBothLegs) {
    ZeModuleId streamer = LoadTestModule();
    ZeModuleId manager = LoadTestGraph();
    ASSERT_EQ(manager.module, 3u);
    EXPECT_EQ(ZEMa_AddZarazToStreamer(ctx, manager, streamer, 0, nullptr), 1u);
    // The graph manager was called twice: its own leg, then back with the streamer's table.
    auto graphEvents = graph.All();
    // The path is host to graph manager, graph manager to streamer, then streamer back to graph
    // manager, which makes two events at the manager and one at the streamer.
    ASSERT_EQ(graphEvents.size(), 2u);
    EXPECT_EQ(graphEvents[0].code, static_cast<int32_t>(ACT_ADD_ZARAZ_TO_STREAMER));
    auto streamerEvents = lib.All();
    ASSERT_EQ(streamerEvents.size(), 1u);
    // The streamer's copy names the graph manager as source and reply-to.
    EXPECT_EQ(GetModuleId(streamerEvents[0].bytes, routing::kSource).module, manager.module);
    // The streamer's leg is asynchronous even though the host's own call was synchronous.
    EXPECT_EQ(GetU32(streamerEvents[0].bytes, routing::kAsync), 1u);

    // Addressed to the streamer directly, the binding carries no graph callbacks and is refused.
    graph.clear();
    EXPECT_EQ(ZEMa_AddZarazToStreamer(ctx, manager, streamer, 0, nullptr), 1u);
    // Zero filled, so the callback fields from offset 88 on stay null. Only routing and the two
    // module ids are set.
    std::vector<uint8_t> p(sizeof(ZarazStreamerBinding), 0);
    WriteRouting(p.data(), 0, ctx->id, streamer, ctx->id);
    SetModuleId(p.data(), 56, streamer);
    SetModuleId(p.data(), 72, manager);
    graph.clear();
    ZeMessageHeader request{KIND_ACTION, {}, 0, static_cast<uint32_t>(p.size()), ACT_ADD_ZARAZ_TO_STREAMER,
                            p.data()};
    ZeMessageHeader answer{};
    // The entry returns 1 because the request was answered. The refusal shows in the zero fields
    // at 88 and 92 of the answer, so callers must read those too.
    ASSERT_EQ(ctx->entry(ctx, ACT_ADD_ZARAZ_TO_STREAMER, &answer, &request), 1);
    EXPECT_EQ(GetU32(answer.payload, 88), 0u);
    EXPECT_EQ(GetU32(answer.payload, 92), 0u);
    EXPECT_TRUE(graph.All().empty());
    ctx->entry(ctx, ACT_RELEASE_ANSWER, nullptr, static_cast<ZeMessageHeader*>(answer.payload));

    // Modules of different stations cannot be bound.
    EXPECT_EQ(ZEMa_AddZarazToStreamer(ctx, manager, ZeModuleId{2, host.station + 1}, 0, nullptr), 0u);
    // A graph manager is no streamer: it is not asked whether it streams.
    EXPECT_EQ(ZEMa_IsStreaming(ctx, manager, 0, nullptr), 0u);
    // Unlike the streaming query, starting does reach a graph manager and gives a nonzero result.
    EXPECT_NE(ZEMa_StartStopStreaming(ctx, 1, manager, 0, 0, nullptr), 0u);
}

TEST_F(EngineTest, StationAnsweredActionsNeedARealTarget) {
    // {module 0, own station} has no record: not answered.
    ZeModuleId station{0, host.station};
    EXPECT_EQ(ZEMa_GetUIModule(ctx, &station, 0, nullptr), 0u);
    EXPECT_EQ(ZEMa_GetUIModule(ctx, nullptr, 0, nullptr), 0u); // the host has no window
    void* list = nullptr;
    // Flags 3 list the one station, whose id is the first 8 bytes of the block. Flags 4 below list
    // nothing.
    EXPECT_EQ(ZEMa_GetStationList(ctx, &list, 3, 0, nullptr), 1u);
    EXPECT_EQ(GetU64(list, 0), host.station);
    ZEMa_ReleaseData(list);
    EXPECT_EQ(ZEMa_GetStationList(ctx, &list, 4, 0, nullptr), 0u);
}

TEST_F(EngineTest, AModuleRemovingItselfIsGoneAndItsAnswerDropped) {
    ZeModuleId m = LoadTestModule();
    // The pointer belongs to the manager's record and is fetched while that record exists. It must
    // not be used after the removal has been seen.
    ZeModule* module = g_moduleManager->FindById(m)->module;
    int32_t requestId = lib.send(module, 2, ZeModuleId{});
    EXPECT_GT(requestId, 0); // sent asynchronously, with its request id
    ASSERT_TRUE(PumpUntil([&] { return g_moduleManager->FindById(m) == nullptr; }));
    EXPECT_EQ(lib.instances(), 0);
    // Keeps the queue running after the module has gone, so that an answer addressed to it is
    // handled within the test.
    PumpFor(20);
}

TEST_F(EngineTest, SecondStartKeepsTheRunningStation) {
    ZeStationManager* station = g_station;
    ZeModuleId again = ZEMa_Start({8, &RecordingHostCallback});
    // The second start returns the ids of the first and leaves the same station object in place,
    // so a repeated start does not renumber anything.
    EXPECT_EQ(g_station, station);
    EXPECT_EQ(again.module, host.module);
    EXPECT_EQ(again.station, host.station);
}

TEST_F(EngineTest, ReportsAsActionsReachTheirTargetFromAModuleAllowedToSendThem) {
    ZeModuleId target = LoadTestModule();
    std::string path = ZEMA_TEST_REPORTER;
    std::u16string wide(path.begin(), path.end());
    ZeModuleId reporterId = ZEMa_AddZeModule(ctx, wide.c_str(), 0, 0, 0, 0, nullptr);
    ASSERT_EQ(reporterId.module, 3u);
    // The sending module decides whether a report may go out, so the calls below are made with the
    // reporter's context and not with the host's.
    ZeModule* reporter = g_moduleManager->FindById(reporterId)->module;

    std::vector<uint8_t> block(kReportBlockSize, 0);
    block[0] = 0xAB;
    lib.clear();
    // Returns 0 on success as well, so delivery can be seen only in the target's events.
    EXPECT_EQ(ZEMa_NotifyZetsAdded(reporter, target, 1, 2, u"node", block.data(), 1), 0); // no answer
    ASSERT_TRUE(PumpUntil([&] { return !lib.All().empty(); }));
    TestEvent e = lib.All()[0];
    EXPECT_EQ(e.code, static_cast<int32_t>(NTF_ZETS_ADDED));
    EXPECT_EQ(GetU32(e.bytes, 56), 1u);
    EXPECT_EQ(GetU32(e.bytes, 60), 2u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(e.bytes + 64)), u"node");
    EXPECT_EQ(GetU32(e.bytes, 588), 1u);
    // The field at 592 holds the offset of the attached block, 600, and the byte 0xAB is found
    // there.
    EXPECT_EQ(GetU32(e.bytes, 592), 600u);
    EXPECT_EQ(e.bytes[600], 0xAB);
    EXPECT_EQ(GetModuleId(e.bytes, routing::kSource).module, reporterId.module);
    // Reply-to is left at module 0, in line with a report that expects no answer.
    EXPECT_EQ(GetModuleId(e.bytes, routing::kReplyTo).module, 0u);

    lib.clear();
    ZEMa_NotifyZetsDialog(reporter, target, 0, 0, u"a", u"b", u"");
    ASSERT_TRUE(PumpUntil([&] { return !lib.All().empty(); }));
    e = lib.All()[0];
    EXPECT_EQ(e.code, static_cast<int32_t>(NTF_ZETS_DIALOG));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(e.bytes + 1776)), u"b");
    EXPECT_EQ(GetU16At(e.bytes, 1118), 0u); // an empty third text leaves its field zero
    // Required texts missing: nothing is sent.
    EXPECT_EQ(ZEMa_NotifyZetsDialog(reporter, target, 0, 0, u"a", nullptr, nullptr), 0);
}

TEST_F(EngineTest, ASynchronousWaitForAnAnswerThatNeverComesIsBounded) {
    // ACT_NOTIFY is delivered but never answered; waiting for its answer must end.
    ZeModuleId m = LoadTestModule();
    // A 64-byte request with one 40-byte record behind it. Offset 56 says where the record starts
    // and offset 60 how long it is.
    std::vector<uint8_t> p(64 + 40, 0);
    SetU32(p.data(), 56, 64);
    SetU32(p.data(), 60, 40);
    SetU32(p.data(), 64, 2070);
    // The target is named twice: inside the record and in the routing block.
    SetModuleId(p.data(), 64 + notify_record::kTarget, m);
    SetModuleId(p.data(), routing::kTarget, m);
    auto start = std::chrono::steady_clock::now();
    Sent s = SendRaw(ctx, ACT_NOTIFY, p, false);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(s.ok, 0);
    EXPECT_EQ(s.answer.payload, nullptr);
    // The lower bound shows that the call really waited for an answer; the upper one leaves three
    // seconds for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(kAnswerWaitMs));
    EXPECT_LT(took, std::chrono::milliseconds(kAnswerWaitMs + 3000));
    // The record itself was delivered meanwhile.
    bool seen = false;
    for (const TestEvent& e : lib.All())
        seen |= e.code == 2070;
    EXPECT_TRUE(seen);
}
