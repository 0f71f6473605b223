// Pin formats, buffers and connections between node pins and streamer channels.

#include "tests/support/plexor_fixture.h"

namespace {

TEST(PinFormats, ElementSizesAndMatching) {
    struct Case {
        uint32_t flags;
        int64_t size;
    } cases[] = {{PIN_FMT_AUDIO, 8},
                 {PIN_FMT_COUNTED | PIN_FMT_DOUBLE, 8},
                 {PIN_FMT_COUNTED | PIN_FMT_INT16, 2},
                 {PIN_FMT_SINGLE | PIN_FMT_INT32, 4},
                 {PIN_FMT_COUNTED | PIN_FMT_BYTE | PIN_FMT_DOUBLE, 1}, // first type bit in the order wins
                 {PIN_FMT_COUNTED | PIN_FMT_FLOAT | PIN_FMT_INT16, 4},
                 {PIN_FMT_COUNTED, 0}};
    for (const Case& c : cases) {
        PinRecord r{};
        r.flags = c.flags;
        EXPECT_EQ(PinElementSize(r), c.size) << std::hex << c.flags;
    }
    PinRecord block{};
    block.flags = PIN_FMT_BLOCK;
    block.layout.columns = 3;
    block.layout.bytesPerColumnElement = 1;
    block.layout.rows = 2;
    EXPECT_EQ(PinElementSize(block), 8); // 3 rounded up to 4, times 2 rows
    block.layout.explicitElementSize = 12;
    EXPECT_EQ(PinElementSize(block), 12); // at least the explicit size
    block.layout.explicitSizeFlag = 1;
    block.layout.explicitElementSize = 5;
    EXPECT_EQ(PinElementSize(block), 5);

    PinRecord a{}, b{};
    a.flags = b.flags = 0x41;
    a.capacity = b.capacity = 31;
    a.count = 3;
    a.layout.rows = 9;
    EXPECT_TRUE(FormatsMatch(a, b)); // counts and layouts are not compared
    b.capacity = 30;
    EXPECT_FALSE(FormatsMatch(a, b));
    uint8_t wire[kWirePinRecordSize];
    a.buffer = &b;
    PinRecordToWire(a, wire);
    EXPECT_EQ(GetU32(wire, 0), 0u);
    EXPECT_EQ(GetU32(wire, 4), 0x41u);
    EXPECT_EQ(GetU32(wire, 12), 3u);
    EXPECT_EQ(GetU32(wire, 16), 31u);
    EXPECT_EQ(GetU32(wire, 32), 9u); // rows at +32 of the 60-byte form
}

TEST_F(PlexorTest, NormalisesCountsByFlags) {
    struct Case {
        uint32_t flags;
        int32_t count, capacity;
        int result;
        int32_t wantCount, wantCapacity;
    } cases[] = {
        {PIN_FMT_AUDIO, 0, 0, 1, 16, 16},   {PIN_FMT_COUNTED, 5, 0, 1, 5, 5},
        {PIN_FMT_COUNTED, 0, 7, 1, 7, 7},   {PIN_FMT_COUNTED, 5, 7, 1, 7, 7},
        {PIN_FMT_COUNTED, 0, -1, 0, 0, -1}, {PIN_FMT_SINGLE | PIN_FMT_FLOAT, 9, 9, 1, 1, 1},
        {PIN_FMT_DOUBLE, 3, 3, 0, 3, 3},
    };
    for (const Case& c : cases) {
        PinRecord r{};
        r.flags = c.flags;
        r.count = c.count;
        r.capacity = c.capacity;
        EXPECT_EQ(plexor->NormalisePinFormat(&r, nullptr), c.result) << std::hex << c.flags;
        EXPECT_EQ(r.count, c.wantCount);
        EXPECT_EQ(r.capacity, c.wantCapacity);
    }
    PinRecord block{};
    block.flags = PIN_FMT_BLOCK;
    block.layout.columns = static_cast<uint32_t>(-2);
    block.layout.rows = 4;
    EXPECT_EQ(plexor->NormalisePinFormat(&block, nullptr), 1);
    EXPECT_EQ(block.layout.columns, 0u);
    EXPECT_EQ(block.layout.rows, 0u);
    // Audio pins follow the frame size of the graph with streamer id 1.
    Bind(1, 1, 1, 1024);
    PinRecord audio{};
    audio.flags = PIN_FMT_AUDIO;
    plexor->NormalisePinFormat(&audio, nullptr);
    EXPECT_EQ(audio.capacity, 1024);
}

TEST_F(PlexorTest, NodeToNodeSharesOneBufferAndCountsIds) {
    Bind(1, 1, 1, 1024); // audio pins get 1024 samples
    uint32_t a = AddTestEffect();
    uint32_t b = AddTestEffect();
    uint32_t c = AddTestEffect();
    EXPECT_EQ(ConnectNodes(a, 0, b, 0), 1u);
    PinObject* out = plexor->FindNode(a)->FindPin(1, 0);
    PinObject* in = plexor->FindNode(b)->FindPin(0, 0);
    ASSERT_NE(out->record.buffer, nullptr);
    EXPECT_EQ(out->record.buffer, in->record.buffer);
    EXPECT_EQ(out->record.capacity, 1024); // 8192 bytes of doubles
    EXPECT_EQ(static_cast<double*>(out->record.buffer)[1023], 0.0);
    EXPECT_EQ(out->peer, in);
    EXPECT_EQ(in->connectionId, 1u);
    EXPECT_TRUE(SameModule(in->connector, kPlexorId));
    EXPECT_EQ(State(1)->connected[1], 1);
    EXPECT_EQ(State(2)->connected[0], 1);
    EXPECT_EQ(ConnectNodes(b, 0, c, 0), 2u);

    // Refused: a pin already connected, the same node, equal directions, missing pins; every
    // attempt still uses up an id.
    EXPECT_EQ(ConnectNodes(a, 0, c, 0), 0u);
    EXPECT_EQ(ConnectEnds(1, 0, c, 0, 0, 0, c, 0), 0u);
    EXPECT_EQ(ConnectEnds(1, 0, a, 0, 1, 0, b, 0), 0u);
    EXPECT_EQ(ConnectNodes(a, 5, c, 0), 0u);
    EXPECT_EQ(plexor->NextConnectionId(), 7u);

    // Disconnecting by endpoint frees the shared buffer once and tells both effects.
    Payload r(136);
    WriteEndpoint(r + 72, 0, 0, b, 0);
    Payload d = Act(ACT_DISCONNECT, r);
    EXPECT_EQ(GetU32(d.data(), 56), 1u);
    EXPECT_EQ(GetU64(d.data(), 120 + 16), 1u); // the handle of the undone connection
    EXPECT_TRUE(SameModule(GetModuleId(d.data(), 120), kPlexorId));
    EXPECT_EQ(out->record.buffer, nullptr);
    EXPECT_EQ(in->record.buffer, nullptr);
    EXPECT_EQ(in->peer, nullptr);
    EXPECT_EQ(out->connectionId, 0u);
    EXPECT_EQ(State(1)->disconnected[1], 1);
    EXPECT_EQ(State(2)->disconnected[0], 1);
    EXPECT_EQ(GetU32(Act(ACT_DISCONNECT, r).data(), 56), 0u); // free now
}

TEST_F(PlexorTest, FormatsAreNegotiatedInputSideFirst) {
    TestEffectConfig counted;
    counted.outputFlags = PIN_FMT_COUNTED | PIN_FMT_DOUBLE;
    counted.capacity = 31;
    counted.inputFlags = PIN_FMT_COUNTED | PIN_FMT_DOUBLE;
    Configure(counted);
    uint32_t a = AddTestEffect();
    uint32_t b = AddTestEffect();
    EXPECT_NE(ConnectNodes(a, 0, b, 0), 0u);
    EXPECT_EQ(State(1)->formatOffers + State(2)->formatOffers, 0); // 0x41/31 against 0x41/31

    TestEffectConfig audio; // 0x02 input, adopts what it is offered
    audio.adoptFormats = true;
    Configure(audio);
    uint32_t c = AddTestEffect();
    EXPECT_NE(ConnectNodes(b, 0, c, 0), 0u);
    EXPECT_EQ(State(3)->formatOffers, 1); // the input side first, which took 0x41/31
    EXPECT_EQ(State(2)->formatOffers, 0);
    EXPECT_EQ(plexor->FindNode(c)->FindPin(0, 0)->record.flags, 0x41u);
    EXPECT_EQ(plexor->FindNode(c)->FindPin(0, 0)->record.capacity, 31);

    TestEffectConfig stubborn; // keeps 0x02 whatever it is offered
    Configure(stubborn);
    uint32_t d = AddTestEffect();
    EXPECT_EQ(ConnectNodes(a, 1, d, 0), 0u); // a has no output 1
    Configure(counted);
    uint32_t e = AddTestEffect();
    EXPECT_EQ(ConnectNodes(e, 0, d, 0), 0u);
    EXPECT_EQ(State(4)->formatOffers, 1);
    EXPECT_EQ(State(5)->formatOffers, 1); // then the output side, in vain
    EXPECT_EQ(plexor->FindNode(d)->FindPin(0, 0)->peer, nullptr);
}

TEST_F(PlexorTest, NodeInputOnACaptureChannelUsesTheChannelsBuffer) {
    FakeStreamer* s = Bind(1, 2, 2, 256);
    uint32_t n = AddTestEffect();
    uint64_t cid = ConnectEnds(0, 0, n, 0, 0, 1, 0, 1);
    ASSERT_EQ(cid, 1u);
    PinObject* channel = s->Channel(0, 1);
    PinObject* pin = plexor->FindNode(n)->FindPin(0, 0);
    ASSERT_NE(channel->record.buffer, nullptr);
    EXPECT_EQ(pin->record.buffer, channel->record.buffer);
    EXPECT_EQ(channel->peer, pin);
    // Two channels, or a node pin and a channel of the other direction, are refused.
    EXPECT_EQ(ConnectEnds(0, 0, 0, 1, 1, 0, 0, 1), 0u);
    EXPECT_EQ(ConnectEnds(1, 0, n, 0, 0, 0, 0, 1), 0u);
    // A node output on a playback channel: the node's pin owns the buffer.
    uint64_t out = ConnectEnds(1, 0, n, 0, 1, 1, 0, 1);
    ASSERT_NE(out, 0u);
    EXPECT_EQ(s->Channel(1, 1)->record.buffer, plexor->FindNode(n)->FindPin(1, 0)->record.buffer);

    // The channel carries the id; asked by that channel or by the id, the record is the same.
    Payload byPin(120);
    WriteEndpoint(byPin + 56, 0, 1, 0, 1);
    SetModuleId(byPin.data(), 96, kPlexorId);
    Payload p = Act(ACT_GET_CONNECTION, byPin);
    Payload byId(120);
    SetModuleId(byId.data(), 96, kPlexorId);
    SetU64(byId.data(), 112, cid);
    Payload q = Act(ACT_GET_CONNECTION, byId);
    for (Payload* a : {&p, &q}) {
        EXPECT_EQ(GetU32(a->data(), 56), 1u);
        EXPECT_EQ(GetU32(a->data(), 60), 1u);
        EXPECT_EQ(GetU32(*a + 64, 4), 1u);  // the channel's number
        EXPECT_EQ(GetU64(*a + 64, 32), 1u); // its streamer mask
        EXPECT_EQ(GetU32(*a + 64, 44), 0u); // the peer: input pin 0 of the node
        EXPECT_EQ(GetU64(*a + 64, 48), n);
        EXPECT_EQ(GetU64(*a + 64, 72), 0u);
        EXPECT_EQ(GetU64(*a + 64, 96), cid);
    }
    EXPECT_EQ(std::memcmp(p + 64, q + 64, 104), 0);
    Payload nodeSide(120);
    WriteEndpoint(nodeSide + 56, 0, 0, n, 0);
    SetModuleId(nodeSide.data(), 96, kPlexorId);
    Payload ns = Act(ACT_GET_CONNECTION, nodeSide);
    EXPECT_EQ(GetU32(ns + 64, 44), 1u); // seen from the node: the channel is the peer
    EXPECT_EQ(GetU64(ns + 64, 48), 0u);
    // Another graph manager's address finds nothing.
    SetModuleId(byId.data(), 96, ZeModuleId{8, kStation});
    EXPECT_EQ(GetU32(Act(ACT_GET_CONNECTION, byId).data(), 56), 0u);

    // Disconnecting through the node pin frees the channel's buffer.
    Payload r(136);
    WriteEndpoint(r + 72, 0, 0, n, 0);
    EXPECT_EQ(GetU32(Act(ACT_DISCONNECT, r).data(), 56), 1u);
    EXPECT_EQ(channel->record.buffer, nullptr);
    EXPECT_EQ(pin->record.buffer, nullptr);
    EXPECT_EQ(channel->peer, nullptr);

    // By handle: the endpoint names no pin, the handle's id does.
    Payload h(136);
    WriteEndpoint(h + 72, 0, 9, 0, 77);
    SetModuleId(h.data(), 112, kPlexorId);
    SetU64(h.data(), 112 + 16, out);
    EXPECT_EQ(GetU32(Act(ACT_DISCONNECT, h).data(), 56), 1u);
    EXPECT_EQ(s->Channel(1, 1)->peer, nullptr);
}

TEST_F(PlexorTest, DisconnectWithNothingToUndoKeepsTheHandle) {
    Payload r(136);
    WriteEndpoint(r + 72, 0, 3, 0, 0);
    SetModuleId(r.data(), 112, ZeModuleId{0x1234, 0x5678});
    Payload a = Act(ACT_DISCONNECT, r);
    EXPECT_EQ(GetU32(a.data(), 56), 0u);
    EXPECT_EQ(std::memcmp(a + 120, r + 112, 24), 0);
    EXPECT_EQ(std::memcmp(a + 80, r + 72, 40), 0);
}

} // namespace

namespace {

TEST_F(PlexorTest, FormatChangeOnAConnectedPinRenegotiates) {
    uint32_t a = AddTestEffect();
    TestEffectConfig adopting;
    adopting.adoptFormats = true;
    Configure(adopting);
    uint32_t b = AddTestEffect();
    Configure(TestEffectConfig{});
    uint32_t c = AddTestEffect();
    ASSERT_NE(ConnectNodes(a, 0, b, 0), 0u);
    ASSERT_EQ(Listen(NTF_CONNECTION_REMOVED), 1u);
    PinObject* out = plexor->FindNode(a)->FindPin(1, 0);
    PinObject* in = plexor->FindNode(b)->FindPin(0, 0);
    void* before = out->record.buffer;
    int connectedBefore = State(2)->connected[0];

    // The peer takes the new format: the buffer is made again for the new size and shared.
    PinRecord counted{};
    counted.flags = PIN_FMT_COUNTED | PIN_FMT_DOUBLE;
    counted.capacity = 31;
    QXEffect* ea = plexor->FindNode(a)->effect();
    EXPECT_EQ(QXEffectCallHost(ea, HOST_SET_OUTPUT_FORMAT, 0, reinterpret_cast<intptr_t>(&counted)), 0);
    EXPECT_EQ(in->record.flags, counted.flags);
    EXPECT_EQ(in->record.capacity, 31);
    ASSERT_NE(out->record.buffer, nullptr);
    EXPECT_NE(out->record.buffer, before);
    EXPECT_EQ(in->record.buffer, out->record.buffer);
    EXPECT_EQ(in->peer, out);
    EXPECT_EQ(State(2)->connected[0], connectedBefore + 1);
    EXPECT_TRUE(Sent(NTF_CONNECTION_REMOVED).empty());

    // A peer that keeps its format loses the connection.
    ASSERT_NE(ConnectNodes(b, 0, c, 0), 0u);
    PinObject* cin = plexor->FindNode(c)->FindPin(0, 0);
    QXEffect* eb = plexor->FindNode(b)->effect();
    EXPECT_EQ(QXEffectCallHost(eb, HOST_SET_OUTPUT_FORMAT, 0, reinterpret_cast<intptr_t>(&counted)), 0);
    EXPECT_EQ(cin->peer, nullptr);
    EXPECT_EQ(cin->record.buffer, nullptr);
    EXPECT_EQ(plexor->FindNode(b)->FindPin(1, 0)->record.buffer, nullptr);
    EXPECT_EQ(Sent(NTF_CONNECTION_REMOVED).size(), 1u);
}

// Connections change on the engine thread while frames run: neither side may wait for the
// other forever.
TEST_F(PlexorTest, ConnectionsChangeWhileFramesRun) {
    FakeStreamer* s = Bind(1, 2, 2, 64);
    uint32_t a = AddTestEffect();
    uint32_t b = AddTestEffect();
    StartStop(ACT_START_STREAMING, 1);
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done) {
            s->Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (int i = 0; i < 300; ++i) {
        ASSERT_NE(ConnectEnds(0, 0, a, 0, 0, i % 2, 0, 1), 0u);
        Payload r(136);
        WriteEndpoint(r + 72, 0, i % 2, 0, 1); // by the channel
        ASSERT_EQ(GetU32(Act(ACT_DISCONNECT, r).data(), 56), 1u);
        // The effect drops a connected output and makes it again.
        ASSERT_NE(ConnectNodes(a, 0, b, 0), 0u);
        QXEffect* e = plexor->FindNode(a)->effect();
        QXEffectCallHost(e, HOST_SET_NUM_OUTPUTS, 0, 0);
        QXEffectCallHost(e, HOST_SET_NUM_OUTPUTS, 1, 0);
        ASSERT_EQ(plexor->FindNode(b)->FindPin(0, 0)->peer, nullptr);
    }
    EXPECT_TRUE(s->WaitFrames(1));
    done = true;
    ticker.join();
    StartStop(ACT_STOP_STREAMING, 1);
}

} // namespace

namespace {

TEST_F(PlexorTest, FormatChangeOnAChannelConnectionEndsIt) {
    FakeStreamer* s = Bind(1, 1, 1, 64);
    uint32_t n = AddTestEffect();
    ASSERT_NE(ConnectEnds(0, 0, n, 0, 0, 0, 0, 1), 0u);
    ASSERT_EQ(Listen(NTF_CONNECTION_REMOVED), 1u);
    QXEffect* e = plexor->FindNode(n)->effect();
    PinRecord same{};
    same.flags = PIN_FMT_AUDIO;
    QXEffectCallHost(e, HOST_SET_INPUT_FORMAT, 0, reinterpret_cast<intptr_t>(&same));
    EXPECT_NE(s->Channel(0, 0)->peer, nullptr); // still the channel's format
    PinRecord ints{};
    ints.flags = PIN_FMT_COUNTED | PIN_FMT_INT32;
    ints.capacity = 64;
    QXEffectCallHost(e, HOST_SET_INPUT_FORMAT, 0, reinterpret_cast<intptr_t>(&ints));
    PinObject* pin = plexor->FindNode(n)->FindPin(0, 0);
    EXPECT_EQ(pin->record.flags, ints.flags);
    EXPECT_EQ(pin->peer, nullptr);
    EXPECT_EQ(s->Channel(0, 0)->peer, nullptr);
    EXPECT_EQ(s->Channel(0, 0)->record.buffer, nullptr);
    EXPECT_EQ(pin->record.buffer, nullptr);
    EXPECT_EQ(Sent(NTF_CONNECTION_REMOVED).size(), 1u);
}

} // namespace
