// Listeners of the graph manager and the records it sends them.

#include "tests/support/plexor_fixture.h"

namespace {

// Exercises how the graph manager tells registered listeners about changes to nodes, connections
// and the bound streamer. A test registers with Listen, causes the change through an action, the
// streamer or destruction, and then compares the logged records field by field at fixed byte
// offsets. The log accumulates over a test, so later counts include earlier records. Delivery
// depends on window messages: tests that read Log() directly dispatch them first, except after the
// manager's destruction, which has to deliver by itself.
TEST_F(PlexorTest, ConnectionRecordsPerNodeAndPerListenerClass) {
    uint32_t a = AddTestEffect();
    uint32_t b = AddTestEffect();
    ZeModuleId nodeListener{4, kStation};
    ASSERT_EQ(Listen(NTF_CONNECTION_ADDED), 1u);
    // This registration is tied to node b and has its own listener id, so its records can be told
    // apart from those of the first, which covers the whole manager.
    ASSERT_EQ(Listen(NTF_CONNECTION_ADDED, b, true, nodeListener), 1u);
    uint64_t cid = ConnectNodes(a, 0, b, 0);
    ASSERT_NE(cid, 0u);
    auto sent = Sent(NTF_CONNECTION_ADDED);
    // One connection yields a record for each of its two pins. The manager-wide listener gets both
    // and the listener on b only the one for b's pin, so 2 + 1 = 3.
    ASSERT_EQ(sent.size(), 3u);
    std::vector<const SentNotification*> module, node;
    for (const auto& n : sent)
        (SameModule(n.target, nodeListener) ? node : module).push_back(&n);
    ASSERT_EQ(module.size(), 2u);
    ASSERT_EQ(node.size(), 1u);
    for (const SentNotification& n : sent) {
        EXPECT_EQ(n.record.size(), 160u);
        EXPECT_EQ(GetU64(n.record.data(), 136), cid);
        EXPECT_TRUE(SameModule(GetModuleId(n.record.data(), 120), kPlexorId));
        EXPECT_TRUE(SameModule(GetModuleId(n.record.data(), 144), kClientId)); // the requester caused it
        EXPECT_TRUE(SameModule(GetModuleId(n.record.data(), 8), kPlexorId));
        EXPECT_TRUE(SameModule(GetModuleId(n.record.data(), 24), n.target));
    }
    // Each record names its own pin first.
    const uint8_t* first = module[0]->record.data();
    const uint8_t* second = module[1]->record.data();
    // The own pin's direction is at 40 and its node at 48, the other pin's at 80 and 88. Output 0
    // of a feeds input 0 of b, so the first record reads 1, a, 0, b and the second starts with 0,
    // b.
    EXPECT_EQ(GetU32(first, 40), 1u);
    EXPECT_EQ(GetU64(first, 48), a);
    EXPECT_EQ(GetU32(first, 80), 0u);
    EXPECT_EQ(GetU64(first, 88), b);
    EXPECT_EQ(GetU32(second, 40), 0u);
    EXPECT_EQ(GetU64(second, 48), b);
    EXPECT_EQ(GetU64(node[0]->record.data(), 48), b);
}

TEST_F(PlexorTest, RegistrationsAreCheckedAndRemovedOneAtATime) {
    uint32_t a = AddTestEffect();
    ASSERT_EQ(Listen(NTF_ZETS_CHANGED), 1u);
    ASSERT_EQ(Listen(NTF_ZETS_CHANGED), 1u);              // the same registration again: delivered twice
    EXPECT_EQ(Listen(NTF_STREAMER_CHANNELS_CHANGED), 1u); // accepted, never sent
    EXPECT_EQ(Listen(NTF_ZETS_CHANGED, 0, true, ZeModuleId{0, kStation}), 1u); // never receives
    // The false argument asks for removal. Nothing was registered under module 9, so the answer is
    // 0 instead of 1.
    EXPECT_EQ(Listen(NTF_ZETS_CHANGED, 0, false, ZeModuleId{9, kStation}), 0u);

    // Refused: a node id 0, a node of another graph manager, another module, a wrong size.
    auto refused = [&](uint32_t cls, uint32_t size, const ZeModuleId& manager, uint64_t zets) {
        // The registration block starts at 56 and the subject follows at 88, where kSubject
        // points. The subject's size depends on the class: 24 bytes for a node (8-byte id and
        // 16-byte module id), 16 for a module, 8 for the station.
        Payload r(88 + size);
        SetU32(r.data(), 56 + registration::kClass, cls);
        SetU32(r.data(), 56 + registration::kSubjectSize, size);
        SetU32(r.data(), 56 + registration::kSubject, 88);
        SetU32(r.data(), 56 + registration::kCode, NTF_ZETS_CHANGED);
        SetModuleId(r.data(), 56 + registration::kListener, kClientId);
        if (cls == REG_CLASS_ZETS) {
            SetU64(r.data(), 88, zets);
            SetModuleId(r.data(), 96, manager);
        } else if (size >= 16) {
            SetModuleId(r.data(), 88, manager);
        } else {
            SetU64(r.data(), 88, kStation);
        }
        return GetU32(Act(ACT_ADD_NOTIFICATION, r).data(), 56) == 0;
    };
    EXPECT_TRUE(refused(REG_CLASS_ZETS, 24, kPlexorId, 0));
    // Node a exists, but the id names module 8 as its manager, so a matching node number alone is
    // not enough.
    EXPECT_TRUE(refused(REG_CLASS_ZETS, 24, ZeModuleId{8, kStation}, a));
    EXPECT_TRUE(refused(REG_CLASS_MODULE, 16, ZeModuleId{8, kStation}, 0));
    // The module id is the right one here; only the declared size of 24 instead of 16 causes the
    // refusal.
    EXPECT_TRUE(refused(REG_CLASS_MODULE, 24, kPlexorId, 0));
    // A station subject of the right size is refused as well.
    EXPECT_TRUE(refused(REG_CLASS_STATION, 8, kPlexorId, 0));

    // The node id takes 24 bytes from 64, which puts the new values at 88. The 2 written at 56
    // comes back at 80 of the record, and 0x1111, written at 96, comes back at 96.
    Payload set(128);
    SetU32(set.data(), 56, 2);
    SetZetsId(set.data(), 64, ZetsId{a, kPlexorId});
    SetU64(set.data(), 88 + 8, 0x1111);
    Act(ACT_SET_ZETS_INFO, set);
    auto changed = Sent(NTF_ZETS_CHANGED);
    // The two identical registrations account for both records; the listener with module 0 adds
    // none.
    ASSERT_EQ(changed.size(), 2u);
    const uint8_t* r = changed[0].record.data();
    // Path and name follow the fixed 128 bytes as 16-bit text, each with its terminator. A path of
    // 10 characters would take 22 bytes and "TFX" 8, making a record of 158.
    size_t texts = 2 * (std::string(TEST_EFFECT_PATH).size() + 1) + 2 * 4;
    EXPECT_EQ(changed[0].record.size(), 128 + texts);
    EXPECT_EQ(GetU32(r, 80), 2u);
    EXPECT_EQ(GetU32(r, 88), 1u);
    EXPECT_EQ(GetU64(r, 96), 0x1111u);
    EXPECT_EQ(GetU32(r, 112), 1u);
    EXPECT_EQ(GetU32(r, 120), 128u);

    // Removal takes away one of the two identical registrations, so the next change adds one
    // record to the two already logged. The same payload is sent again, which shows that setting
    // unchanged values still notifies.
    EXPECT_EQ(Listen(NTF_ZETS_CHANGED, 0, false), 1u);
    Act(ACT_SET_ZETS_INFO, set);
    EXPECT_EQ(Sent(NTF_ZETS_CHANGED).size(), 3u);

    // Streaming, rate and size changes never produce 2064.
    FakeStreamer* s = Bind(1, 1, 1, 64);
    StartStop(ACT_START_STREAMING, 1);
    s->ChangeSampleRate(96000);
    StartStop(ACT_STOP_STREAMING, 1);
    EXPECT_EQ(Sent(NTF_STREAMER_CHANNELS_CHANGED).size(), 0u);
}

TEST_F(PlexorTest, NodeRecordsCarryPathAndName) {
    ASSERT_EQ(Listen(NTF_ZETS_ADDED), 1u);
    ASSERT_EQ(Listen(NTF_ZETS_REMOVED), 1u);
    uint32_t a = AddTestEffect();
    // The node is gone before either record is read, so the added record has to carry the path and
    // name itself.
    RemoveZets(a);
    auto added = Sent(NTF_ZETS_ADDED);
    auto removed = Sent(NTF_ZETS_REMOVED);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(removed.size(), 1u);
    std::u16string path = Wide(TEST_EFFECT_PATH);
    const auto& rec = added[0].record;
    ASSERT_EQ(rec.size(), 120 + 2 * (path.size() + 1) + 2 * 4); // the name "TFX"
    EXPECT_EQ(GetU64(rec.data(), 40), a);
    EXPECT_TRUE(SameModule(GetModuleId(rec.data(), 48), kPlexorId));
    EXPECT_TRUE(SameModule(GetModuleId(rec.data(), 64), kClientId));
    // The field at 80 tells the two events apart: 1 in the added record, 0 in the removed one.
    EXPECT_EQ(GetU32(rec.data(), 80), 1u);
    EXPECT_EQ(GetU32(rec.data(), 104), 1u);
    EXPECT_EQ(GetU32(rec.data(), 108), 1u);
    EXPECT_EQ(GetU32(rec.data(), 112), 120u);
    uint32_t nameAt = GetU32(rec.data(), 116);
    // The name starts right after the path's terminator. With a path of 10 characters that is 120
    // + 22 = 142.
    EXPECT_EQ(nameAt, 120 + 2 * (path.size() + 1));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rec.data() + 120)), path);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rec.data() + nameAt)), u"TFX");
    EXPECT_EQ(GetU32(removed[0].record.data(), 80), 0u);
}

TEST_F(PlexorTest, RemovingAllNodesReportsConnectionsBeforeNodes) {
    uint32_t a = AddTestEffect();
    uint32_t b = AddTestEffect();
    uint32_t c = AddTestEffect();
    ASSERT_NE(ConnectNodes(a, 0, b, 0), 0u);
    ASSERT_NE(ConnectNodes(b, 0, c, 0), 0u);
    ASSERT_EQ(Listen(NTF_CONNECTION_REMOVED), 1u);
    ASSERT_EQ(Listen(NTF_ZETS_REMOVED), 1u);
    Payload all(72);
    Act(ACT_REMOVE_ALL_ZETS, all);
    PumpMessages();
    std::vector<uint32_t> codes;
    // The codes are collected from the whole log, because fetching them one code at a time would
    // lose the order between connections and nodes.
    for (const auto& n : Log().notifications)
        codes.push_back(n.code());
    // Two connections with two pins each give four records, and the three nodes follow.
    std::vector<uint32_t> want(4, NTF_CONNECTION_REMOVED);
    want.insert(want.end(), 3, NTF_ZETS_REMOVED);
    EXPECT_EQ(codes, want);
    EXPECT_EQ(State(1)->destroyed + State(2)->destroyed + State(3)->destroyed, 3);
}

TEST_F(PlexorTest, NotificationsRaisedOffTheEngineWaitForTheModuleWindow) {
    FakeStreamer* s = Bind(1, 1, 1, 64);
    ASSERT_EQ(Listen(NTF_STREAMER_RATE_CHANGED), 1u);
    std::thread other([&] { s->ChangeSampleRate(22050.0); });
    // Joining first makes sure the rate change has finished, so an empty log means that the record
    // is waiting and not that the call is still running.
    other.join();
    EXPECT_TRUE(Log().notifications.empty());
    plat::Msg msg;
    while (plat::PeekMessage(&msg))
        plat::DispatchMessage(&msg); // the host's loop
    ASSERT_EQ(Log().notifications.size(), 1u);
    EXPECT_EQ(GetF64(Log().notifications[0].record.data(), 88), 22050.0);
}

TEST_F(PlexorTest, DestructionSendsWhatIsPendingThenRemovesNodesAtOnce) {
    uint32_t a = AddTestEffect();
    uint32_t b = AddTestEffect();
    ASSERT_NE(ConnectNodes(a, 0, b, 0), 0u);
    ASSERT_EQ(Listen(NTF_ZETS_REMOVED), 1u);
    ASSERT_EQ(Listen(NTF_CONNECTION_REMOVED), 1u);
    // No messages are dispatched after this, so all records checked below must have been delivered
    // during the destruction.
    plexor.reset();
    std::vector<uint32_t> codes;
    for (const auto& n : Log().notifications)
        codes.push_back(n.code());
    EXPECT_EQ(codes, (std::vector<uint32_t>{NTF_CONNECTION_REMOVED, NTF_CONNECTION_REMOVED, NTF_ZETS_REMOVED,
                                            NTF_ZETS_REMOVED}));
    // No client asked for this removal, so the manager names itself as the cause at 64, where a
    // requested removal carries the client's id.
    EXPECT_TRUE(SameModule(GetModuleId(Log().notifications[2].record.data(), 64), kPlexorId));
}

} // namespace
