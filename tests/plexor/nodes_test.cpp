// Nodes: loading effect libraries, describing, listing and removing nodes, pins from the
// effect's declaration, parameters and the host callback.

#include <filesystem>

#include "tests/support/plexor_fixture.h"

namespace {

// Drives a Plexor instance from both sides: as a client that sends action payloads to `OnMessage`,
// and as an effect that calls back through `QXEffectCallHost`. The results are read from answer
// payloads, from node and effect state, and from notifications gathered by `Sent`, which need an
// earlier `Listen`. `Configure` has to run before the load it should affect, because a node takes
// its pins and window from the configuration in force then. Node ids start at 1 in each test, so
// expected ids and `State(n)` depend on the order of the loads. Blocks that an answer points to
// belong to the caller until they go back through `ACT_RELEASE_ANSWER`.
std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

TEST_F(PlexorTest, ExportsDescribeAGraphManager) {
    auto lib = plat::Library::OpenPath(PLEXOR_SO_PATH);
    ASSERT_NE(lib, nullptr);
    // The manager must not offer the export by which an effect library is recognised, so a null
    // lookup is the passing result here.
    auto info = lib->Function<GetInfoEffectFn>("GetInfoEffect");
    EXPECT_EQ(info, nullptr);
    auto general = lib->Function<GetGeneralInfoFn>("GetGeneralInfo");
    ASSERT_NE(general, nullptr);
    ZeModuleInfo mi{};
    general(&mi);
    EXPECT_STREQ(mi.name, "Plexor");
    EXPECT_EQ(mi.kind, 2u);
    EXPECT_EQ(mi.windowFlags, 0u);
    EXPECT_NE(lib->Symbol("LoadZeModule"), nullptr);
    EXPECT_NE(lib->Symbol("UnLoadZeModule"), nullptr);
}

TEST_F(PlexorTest, MessageKindsAndUnknownCodes) {
    uint8_t answer[128];
    // The fill pattern makes a stray write visible: after the notification and the unknown action
    // 999, the loop below expects all 128 bytes to be 0x5A still.
    std::memset(answer, 0x5A, sizeof answer);
    // 0x104 & 0xFF is 4, so the high bits are dropped before the kind is chosen. The action code
    // is a real one, yet nothing is loaded and the result is 0.
    EXPECT_EQ(plexor->OnMessage(0x104, ACT_ADD_ZETS, answer, answer), 0); // only the low byte: a notification
    EXPECT_EQ(plexor->OnMessage(KIND_PERMS, 0, nullptr, nullptr), 1);
    EXPECT_EQ(plexor->OnMessage(KIND_ANSWER, 0, nullptr, nullptr), 1);
    EXPECT_EQ(plexor->OnMessage(KIND_WINDOW_MESSAGE, 0, nullptr, nullptr), 0);
    EXPECT_EQ(plexor->OnMessage(KIND_ACTION, 999, answer, answer), 0);
    for (uint8_t b : answer)
        EXPECT_EQ(b, 0x5A);
    // Handlers given no payload do nothing and still succeed.
    EXPECT_EQ(plexor->OnMessage(KIND_ACTION, ACT_GET_ZETS_INFO, nullptr, nullptr), 1);
}

TEST_F(PlexorTest, LoadsByAbsolutePathAndByNameInTheProgramFolder) {
    uint32_t a = AddTestEffect();
    // Loading the same library a second time makes a separate node with its own id and its own
    // effect instance, hence the count of 2 below.
    uint32_t b = AddZets(FileName(TEST_EFFECT_PATH)); // the tests' program folder holds it
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(effects.count(), 2);
    ASSERT_NE(plexor->FindNode(b), nullptr);
    // The node keeps the resolved full path, not the bare name it was asked for.
    EXPECT_EQ(plexor->FindNode(b)->path(), Wide(plat::GetProgramFolder() + "/" + FileName(TEST_EFFECT_PATH)));
    EXPECT_EQ(plexor->FindNode(a)->name(), u"TFX");
    // Windows separators in a relative path name the same file.
    EXPECT_EQ(AddZets(".\\" + FileName(TEST_EFFECT_PATH)), 3u);
}

TEST_F(PlexorTest, RefusedLibrariesAndTheIdCounter) {
    // The ids expected in this test form one sequence, so moving or adding a load shifts all those
    // after it. Refusals up to the missing `LoadEffect` cost no id and the first success gets 1;
    // the null result from `LoadEffect` uses up 2, and the next loads get 3 and 4.
    EXPECT_EQ(AddZets(""), 0u);
    EXPECT_EQ(AddZets("no_such_effect.so"), 0u);
    // The same file name loads without the prefix, so it is the step to the parent folder that
    // makes this fail.
    EXPECT_EQ(AddZets("../" + FileName(TEST_EFFECT_PATH)), 0u);
    EXPECT_EQ(AddZets(TEST_EFFECT_NO_LOAD_PATH), 0u); // without LoadEffect: the counter stays
    EXPECT_EQ(AddTestEffect(), 1u);
    EXPECT_EQ(AddZets(TEST_EFFECT_NULL_LOAD_PATH), 0u); // LoadEffect gave nothing: the id is used up
    EXPECT_EQ(AddTestEffect(), 3u);
    // A library with only QXZETSDefProps loads like one with GetInfoEffect.
    EXPECT_EQ(AddZets(TEST_EFFECT_DEFPROPS_PATH), 4u);
    EXPECT_EQ(Sent(NTF_ZETS_ADDED).size(), 0u); // nobody listens
}

TEST_F(PlexorTest, PinsComeFromTheEffectsDeclaration) {
    TestEffectConfig c;
    c.inputs = 1;
    c.outputs = 4;
    // The counted flag makes the pin use its own capacity, 31 here, where an audio pin takes the
    // frame size.
    c.outputFlags = PIN_FMT_COUNTED | PIN_FMT_DOUBLE;
    c.capacity = 31;
    Configure(c);
    uint32_t id = AddTestEffect();
    ZetsItem* node = plexor->FindNode(id);
    ASSERT_NE(node, nullptr);
    // Side 0 holds the inputs and side 1 the outputs, in `PinCount`, `FindPin` and the pin
    // notifications alike.
    ASSERT_EQ(node->PinCount(0), 1u);
    ASSERT_EQ(node->PinCount(1), 4u);
    EXPECT_EQ(node->FindPin(0, 0)->record.flags, PIN_FMT_AUDIO);
    EXPECT_EQ(node->FindPin(0, 0)->record.capacity, 16); // no graph: the default frame size
    EXPECT_EQ(node->FindPin(0, 0)->record.mustBeConnected, 1);
    // The literal pins down the bit values of the two flags configured above, so renumbering the
    // constants would fail here.
    EXPECT_EQ(node->FindPin(1, 3)->record.flags, 0x41u);
    EXPECT_EQ(node->FindPin(1, 3)->record.capacity, 31);
    EXPECT_EQ(node->FindPin(1, 3)->index, 3u);
    EXPECT_EQ(node->FindPin(1, 3)->owner.zets, id);

    // An effect that writes nothing into its information gets no pins and serves every streamer.
    c.writeInfo = false;
    // The configuration still asks for one input and four outputs; the node ends up with no pins
    // because the effect never writes those numbers out.
    Configure(c);
    ZetsItem* bare = plexor->FindNode(AddTestEffect());
    EXPECT_EQ(bare->PinCount(0) + bare->PinCount(1), 0u);
    // All 64 bits set means no streamer is excluded.
    EXPECT_EQ(bare->mask(), ~0ull);
}

TEST_F(PlexorTest, EffectInfoMaskIsSignExtended) {
    EffectInfo info{};
    // The high half lands in bits 32 to 63 and the low half stays below: -1 and 1 give 0xFFFFFFFF
    // and 0x00000001.
    info.maskHigh = -1;
    info.maskLow = 1;
    EXPECT_EQ(EffectInfoMask(info), 0xFFFFFFFF00000001ull);
    info.maskHigh = 0;
    // A negative low half spreads its sign through the upper 32 bits even though the high half is
    // 0. Zero extension would give 0x00000000FFFFFFFE instead.
    info.maskLow = -2;
    EXPECT_EQ(EffectInfoMask(info), 0xFFFFFFFFFFFFFFFEull);
}

TEST_F(PlexorTest, HostCallbackAnswersFromInsideLoadEffectAndReadsPins) {
    TestEffectConfig c;
    // Makes the effect call the host while `LoadEffect` is still running, when the manager does
    // not yet have the effect pointer that the call would return.
    c.askHostInLoad = true;
    c.outputs = 2;
    Configure(c);
    uint32_t id = AddTestEffect();
    EXPECT_EQ(State(1)->hostAnswerInLoad, 16); // found through the context word before LoadEffect returned
    QXEffect* e = plexor->FindNode(id)->effect();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_NODE_ID, 0, 0), static_cast<int32_t>(id));
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_NUM_INPUTS, 0, 0), 1);
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_NUM_OUTPUTS, 0, 0), 2);
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_STREAM_INFO, 1, 1), 44100);
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_STREAM_INFO, 2, 1), 0);
    // Latency equals the default frame size of 16, the same number an audio pin gets as its
    // capacity.
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_LATENCY, 2, 1), 16);
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_SAMPLE_KIND, 1, 0), 0);
    EXPECT_EQ(QXEffectCallHost(e, 13, 16, 0), 0);
    // A null effect has no node to look up, and the callback answers 0 instead of dereferencing
    // it.
    EXPECT_EQ(QXEffectCallHost(nullptr, HOST_GET_NODE_ID, 0, 0), 0);

    PinRecord r;
    // Filling the record with 0x77 first proves that the zero and null fields checked afterwards
    // were written by the host and not left over.
    std::memset(&r, 0x77, sizeof r);
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_INPUT_PIN, 0, reinterpret_cast<intptr_t>(&r)), 0);
    EXPECT_EQ(r.buffer, nullptr);
    EXPECT_EQ(r.flags, PIN_FMT_AUDIO);
    EXPECT_EQ(r.mustBeConnected, 1);
    std::memset(&r, 0x77, sizeof r);
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_OUTPUT_PIN, 0, reinterpret_cast<intptr_t>(&r)), 0);
    EXPECT_EQ(r.mustBeConnected, 0);
    std::memset(&r, 0x77, sizeof r);
    // The return value echoes the index asked for, 0 for the pins above and 9 here, so it does not
    // tell whether the pin exists. The record does.
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_OUTPUT_PIN, 9, reinterpret_cast<intptr_t>(&r)), 9);
    PinRecord zero{};
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0); // an unknown pin leaves it cleared
}

TEST_F(PlexorTest, PinOpcodesReshapeTheNodeAndReport) {
    uint32_t id = AddTestEffect();
    ZetsItem* node = plexor->FindNode(id);
    QXEffect* e = node->effect();
    // The listeners are set up after the load, so the reports counted below come from the opcodes
    // alone.
    ASSERT_EQ(Listen(NTF_PIN_COUNT_CHANGED), 1u);
    ASSERT_EQ(Listen(NTF_PIN_ADDED), 1u);
    ASSERT_EQ(Listen(NTF_PIN_REMOVED), 1u);
    // This one is registered for the single node, while the three above name no node.
    ASSERT_EQ(Listen(NTF_PIN_FORMAT_CHANGED, id), 1u);

    EXPECT_EQ(QXEffectCallHost(e, HOST_SET_NUM_OUTPUTS, 4, 0), 4);
    ASSERT_EQ(node->PinCount(1), 4u);
    auto counts = Sent(NTF_PIN_COUNT_CHANGED);
    ASSERT_EQ(counts.size(), 1u);
    // Four pins give 96 + 4 * 60 = 336.
    EXPECT_EQ(counts[0].record.size(), 336u); // 96 + 60 per pin
    // Offset 80 holds the side, 84 the new pin count, and 88 the offset of the first pin record
    // from the start of the notification.
    EXPECT_EQ(GetU32(counts[0].record.data(), 80), 1u);
    EXPECT_EQ(GetU32(counts[0].record.data(), 84), 4u);
    EXPECT_EQ(GetU32(counts[0].record.data(), 88), 96u);
    EXPECT_EQ(GetU32(counts[0].record.data(), 96 + 4), PIN_FMT_AUDIO); // flags after the zero buffer word
    EXPECT_EQ(GetU32(counts[0].record.data(), 0), NTF_PIN_COUNT_CHANGED);
    EXPECT_EQ(GetModuleId(counts[0].record.data(), 8).module, kPlexorId.module);
    EXPECT_EQ(GetU32(counts[0].record.data(), 64), kPlexorId.module); // no cause: the module itself

    // Same count: nothing reported.
    QXEffectCallHost(e, HOST_SET_NUM_OUTPUTS, 4, 0);
    // `Sent` keeps what it has gathered, so a size of 1 is the earlier report and nothing new.
    EXPECT_EQ(Sent(NTF_PIN_COUNT_CHANGED).size(), 1u);

    PinRecord counted{};
    counted.flags = PIN_FMT_COUNTED | PIN_FMT_INT16;
    // The count is 8 and the capacity is left at 0, which lets the check below show which field
    // fills the other.
    counted.count = 8;
    // Inserting at position 1 moves the old outputs 1 to 3 up to 2 to 4. The stored `index` of
    // each has to follow, which the loop checks.
    EXPECT_EQ(QXEffectCallHost(e, HOST_INSERT_OUTPUT_PIN, 1, reinterpret_cast<intptr_t>(&counted)), 0);
    ASSERT_EQ(node->PinCount(1), 5u);
    EXPECT_EQ(node->FindPin(1, 1)->record.flags, counted.flags);
    EXPECT_EQ(node->FindPin(1, 1)->record.capacity, 8); // normalised: capacity takes the count
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(node->FindPin(1, i)->index, i);
    auto added = Sent(NTF_PIN_ADDED);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].record.size(), 152u);
    EXPECT_EQ(GetU32(added[0].record.data(), 80), 1u);
    EXPECT_EQ(GetU32(added[0].record.data(), 84), 1u);

    // With output 0 gone, the counted pin inserted at 1 moves down to 0 and is renumbered.
    EXPECT_EQ(QXEffectCallHost(e, HOST_REMOVE_OUTPUT_PIN, 0, 0), 0);
    ASSERT_EQ(node->PinCount(1), 4u);
    EXPECT_EQ(node->FindPin(1, 0)->record.flags, counted.flags);
    EXPECT_EQ(node->FindPin(1, 0)->index, 0u);
    ASSERT_EQ(Sent(NTF_PIN_REMOVED).size(), 1u);
    EXPECT_EQ(Sent(NTF_PIN_REMOVED)[0].record.size(), 88u);

    PinRecord ints{};
    ints.flags = PIN_FMT_COUNTED | PIN_FMT_INT32;
    // The opposite case to the insertion above: the capacity is given and the count is 0, and the
    // count takes the 5.
    ints.capacity = 5;
    EXPECT_EQ(QXEffectCallHost(e, HOST_SET_INPUT_FORMAT, 0, reinterpret_cast<intptr_t>(&ints)), 0);
    EXPECT_EQ(node->FindPin(0, 0)->record.flags, ints.flags);
    EXPECT_EQ(node->FindPin(0, 0)->record.count, 5);
    auto formats = Sent(NTF_PIN_FORMAT_CHANGED);
    ASSERT_EQ(formats.size(), 1u);
    // Two pin records follow the 96-byte head: 96 + 2 * 60 = 216. The new format starts at 96 and
    // the previous one at 156.
    EXPECT_EQ(formats[0].record.size(), 216u);
    EXPECT_EQ(GetU32(formats[0].record.data(), 96 + 4), ints.flags);     // the new format
    EXPECT_EQ(GetU32(formats[0].record.data(), 156 + 4), PIN_FMT_AUDIO); // the one it had
    // A record that names no count rule is refused.
    PinRecord bad{};
    // Double is a sample type alone, with neither the audio nor the counted rule to say how many
    // values the pin carries, so the pin keeps the format set before.
    bad.flags = PIN_FMT_DOUBLE;
    QXEffectCallHost(e, HOST_SET_INPUT_FORMAT, 0, reinterpret_cast<intptr_t>(&bad));
    EXPECT_EQ(node->FindPin(0, 0)->record.flags, ints.flags);
}

TEST_F(PlexorTest, InfoListAndRemoval) {
    uint32_t a = AddTestEffect();
    uint32_t b = AddTestEffect();

    Payload list(80);
    Payload la = Act(ACT_GET_ZETS_LIST, list);
    ASSERT_EQ(GetU32(la.data(), 60), 2u);
    // The answer carries the number of ids at offset 60, while the ids themselves are in a
    // separate block reached through slot 0, in the order the nodes were added.
    auto* ids = static_cast<ZetsId*>(const_cast<void*>(*AnswerBlockSlot(la.data(), ACT_GET_ZETS_LIST, 0)));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0].zets, a);
    EXPECT_EQ(ids[1].zets, b);
    EXPECT_TRUE(SameModule(ids[1].manager, kPlexorId));
    EXPECT_EQ(plexor->OnMessage(KIND_ACTION, ACT_RELEASE_ANSWER, nullptr, ids), 1);

    // Layout values are stored and read back; what = 1 stores nothing.
    Payload set(128);
    // Offset 56 selects what to store as a set of bits, and the answer returns the bits that were
    // acted on: 2 comes back as 2, while 1 comes back as 0.
    SetU32(set.data(), 56, 2);
    SetZetsId(set.data(), 64, ZetsId{b, kPlexorId});
    SetF64(set.data(), 88 + 8, 1.25);
    SetF64(set.data(), 88 + 16, -7.5);
    EXPECT_EQ(GetU32(Act(ACT_SET_ZETS_INFO, set).data(), 56), 2u);
    SetU32(set.data(), 56, 1);
    // This value must not get through; the read below still finds 1.25 in the same place.
    SetF64(set.data(), 88 + 8, 99.0);
    EXPECT_EQ(GetU32(Act(ACT_SET_ZETS_INFO, set).data(), 56), 0u);

    auto info = [&](uint32_t zets, uint32_t what) {
        Payload r(88);
        SetU32(r.data(), 56, what);
        SetZetsId(r.data(), 64, ZetsId{zets, kPlexorId});
        return Act(ACT_GET_ZETS_INFO, r);
    };
    // Asking for all low 24 bits returns 15, so four kinds of information exist and the unknown
    // bits are dropped from the answer.
    Payload all = info(b, 0xFFFFFF);
    EXPECT_EQ(GetU32(all.data(), 56), 15u);
    EXPECT_EQ(GetU32(all.data(), 88), 1u);
    EXPECT_EQ(GetF64(all.data(), 96), 1.25);
    EXPECT_EQ(GetF64(all.data(), 104), -7.5);
    EXPECT_EQ(GetU32(all.data(), 112), 1u);
    EXPECT_EQ(GetU32(all.data(), 116), 1u);
    // Path and name come in two blocks of their own, slots 0 and 1, so each needs its own release.
    auto* path =
        static_cast<char16_t*>(const_cast<void*>(*AnswerBlockSlot(all.data(), ACT_GET_ZETS_INFO, 0)));
    auto* name =
        static_cast<char16_t*>(const_cast<void*>(*AnswerBlockSlot(all.data(), ACT_GET_ZETS_INFO, 1)));
    ASSERT_TRUE(path && name);
    EXPECT_EQ(std::u16string(path), Wide(TEST_EFFECT_PATH));
    EXPECT_EQ(std::u16string(name), u"TFX");
    plexor->OnMessage(KIND_ACTION, ACT_RELEASE_ANSWER, nullptr, path);
    plexor->OnMessage(KIND_ACTION, ACT_RELEASE_ANSWER, nullptr, name);

    // Bit 1 asks whether the node exists. It is answered even for an unknown id, with 0 at offset
    // 88 where a live node has 1; other information about such an id, like bit 2, is not answered
    // at all.
    Payload missing = info(77, 1);
    EXPECT_EQ(GetU32(missing.data(), 56), 1u);
    EXPECT_EQ(GetU32(missing.data(), 88), 0u);
    EXPECT_EQ(GetU32(info(77, 2).data(), 56), 0u);

    EXPECT_EQ(RemoveZets(a), 1u);
    EXPECT_EQ(RemoveZets(a), 0u);
    EXPECT_EQ(State(1)->destroyed, 1); // through UnLoadEffect
    EXPECT_EQ(plexor->FindNode(a), nullptr);
    Payload removeAll(72);
    // The answer is the number of nodes removed. The first one is already gone, so 1 is left to
    // count.
    EXPECT_EQ(GetU32(Act(ACT_REMOVE_ALL_ZETS, removeAll).data(), 56), 1u);
    EXPECT_EQ(State(2)->destroyed, 1);
    EXPECT_EQ(GetU32(Act(ACT_GET_ZETS_LIST, list).data(), 60), 0u);
}

TEST_F(PlexorTest, EffectWithoutUnLoadIsDestroyedThroughItsTable) {
    uint32_t id = AddZets(TEST_EFFECT_DEFPROPS_PATH);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(RemoveZets(id), 1u);
    // This library keeps its effect states apart from those that `State` reads, so its first
    // instance is number 1 in `defprops`.
    EXPECT_EQ(defprops.state(1)->destroyed, 1);
}

TEST_F(PlexorTest, ParametersThroughTheirDeclarations) {
    uint32_t id = AddTestEffect();
    double gain = 6.0;
    EXPECT_EQ(SetParameter(id, 1, &gain, 8), 1u);
    EXPECT_EQ(State(1)->gain, 6.0);
    // A double given as 4 bytes is refused; a short text is padded with zeros.
    float small = 1.0f;
    EXPECT_EQ(SetParameter(id, 1, &small, 4), 0u);
    EXPECT_EQ(State(1)->gain, 6.0);
    // Fills the label so that padding can be told from old content: 3 characters of text must be
    // followed by 13 zeros, not by leftover x's.
    std::memset(State(1)->label, 'x', 16);
    EXPECT_EQ(SetParameter(id, 2, "abc", 3), 1u);
    // The explicit length of 16 is needed on both sides; without it the strings would end at the
    // first zero and the padding would go unchecked.
    EXPECT_EQ(std::string(State(1)->label, 16), std::string("abc\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(SetParameter(id, 99, &gain, 8), 0u); // not declared

    double got = 0;
    EXPECT_EQ(GetParameter(id, 1, &got, 8), 1u);
    EXPECT_EQ(got, 6.0);
    uint32_t tiny = 0;
    EXPECT_EQ(GetParameter(id, 1, &tiny, 4), 0u); // too small for a double
    char two[2] = {};
    // Unlike a number, a text may be read into too little room. Both bytes hold characters, so no
    // terminating zero is added.
    EXPECT_EQ(GetParameter(id, 2, two, 2), 1u); // a text is cut to the room
    EXPECT_EQ(two[0], 'a');
    EXPECT_EQ(two[1], 'b');

    // With the direct flag the effect is asked whatever was declared; the room is never overrun.
    double band[4] = {};
    // The direct route returns 0 although the buffer was filled, so the result has to be judged by
    // the data. The 32 bytes hold four doubles, and the last one is checked to show that the whole
    // room was used.
    EXPECT_EQ(GetParameter(id, 50, band, 32, 1, 1), 0u);
    EXPECT_EQ(band[3], 4.5);
    double one = 0;
    // Room for one double receives just the first value.
    EXPECT_EQ(GetParameter(id, 50, &one, 8, 1, 0), 0u);
    EXPECT_EQ(one, 1.5);
    EXPECT_EQ(GetParameter(id, 50, &one, 8, 0, 0), 0u); // undeclared without the flag
    gain = -3.0;
    // Setting directly also returns 0, even though the effect did take the new gain.
    EXPECT_EQ(SetParameter(id, 1, &gain, 8, 1, 1), 0u);
    EXPECT_EQ(State(1)->gain, -3.0);
}

TEST_F(PlexorTest, ParameterInformationListAndChanges) {
    uint32_t id = AddTestEffect();
    Payload watch(88);
    // Here offset 56 carries the parameter id, not a selection of bits as in the node information
    // request.
    SetU32(watch.data(), 56, 3);
    SetZetsId(watch.data(), 64, ZetsId{id, kPlexorId});
    Payload wi = Act(ACT_GET_RTWATCH_INFO, watch);
    EXPECT_EQ(GetU32(wi.data(), 56), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(wi + 96), "Mode");
    // The declaration is copied to offset 96, with its type at 284, size at 288, id at 292 and
    // flag word at 300. The size checked next is therefore at 96 + 288 = 384.
    EXPECT_EQ(GetU32(wi.data(), 96 + 284), static_cast<uint32_t>(PARAM_TYPE_U32));
    EXPECT_EQ(GetU32(wi.data(), 384), 4u); // the value size the engine sizes answers from
    EXPECT_EQ(GetU32(wi.data(), 96 + 292), 3u);
    EXPECT_EQ(GetU32(wi.data(), 96 + 300), 1u); // the declaration flag word

    Payload list(80);
    SetZetsId(list.data(), 56, ZetsId{id, kPlexorId});
    Payload wl = Act(ACT_GET_RTWATCH_LIST, list);
    // The test effect declares three parameters, listed in declaration order with ids 1, 2 and 3.
    ASSERT_EQ(GetU32(wl.data(), 60), 3u);
    auto* ids =
        static_cast<uint32_t*>(const_cast<void*>(*AnswerBlockSlot(wl.data(), ACT_GET_RTWATCH_LIST, 0)));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[2], 3u);
    plexor->OnMessage(KIND_ACTION, ACT_RELEASE_ANSWER, nullptr, ids);

    // A listener hears every change the effect reports, with the value read at that moment.
    auto listen = [&](uint32_t param, uint32_t on) {
        Payload r(96);
        SetU32(r.data(), 56, param);
        SetZetsId(r.data(), 64, ZetsId{id, kPlexorId});
        SetU32(r.data(), 88, on);
        return Act(ACT_LISTEN_PARAMETER, r);
    };
    Payload first = listen(1, 1);
    EXPECT_EQ(GetU32(first.data(), 56), 1u);
    EXPECT_EQ(GetU32(first.data(), 88), 1u);
    // The answer reports whether this request changed anything, so repeating it yields 0 and adds
    // no second listener, as the single notification below confirms.
    Payload again = listen(1, 1);
    EXPECT_EQ(GetU32(again.data(), 56), 0u); // already listening: untouched
    double gain = 2.5;
    SetParameter(id, 1, &gain, 8);
    auto changes = Sent(NTF_PARAMETER_CHANGED);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(SameModule(changes[0].target, kClientId));
    EXPECT_EQ(GetU32(changes[0].record.data(), parameter_changed::kParamId), 1u);
    EXPECT_EQ(GetU32(changes[0].record.data(), parameter_changed::kZets), id);
    EXPECT_EQ(GetU32(changes[0].record.data(), parameter_changed::kValueSize), 8u);
    EXPECT_EQ(GetF64(changes[0].record.data(), 80), 2.5);
    // After the listener is switched off, another set leaves the total at the one notification
    // already gathered.
    listen(1, 0);
    SetParameter(id, 1, &gain, 8);
    EXPECT_EQ(Sent(NTF_PARAMETER_CHANGED).size(), 1u);
    // A change reported for an id that was never declared sends nothing.
    QXEffectCallHost(plexor->FindNode(id)->effect(), HOST_PARAMETER_CHANGED, 17, 0);
    EXPECT_EQ(Sent(NTF_PARAMETER_CHANGED).size(), 1u);
}

TEST_F(PlexorTest, DeclarationQueueRules) {
    uint32_t id = AddTestEffect();
    QXEffect* e = plexor->FindNode(id)->effect();
    ASSERT_EQ(Listen(NTF_PARAMETER_DECLARED), 1u);
    ASSERT_EQ(Listen(NTF_PARAMETER_UPDATED), 1u);
    ASSERT_EQ(Listen(NTF_PARAMETER_REMOVED), 1u);
    // Sends a minimal 16-bit parameter through the host callback. The result is 1 when the
    // declaration is queued and 0 when it is refused.
    auto declare = [&](int32_t pid, QXBlockHeader* block = nullptr) {
        ParameterDeclaration d{};
        std::strcpy(d.name, "P");
        d.type = PARAM_TYPE_I16;
        d.size = 2;
        d.id = pid;
        d.block = block;
        return QXEffectCallHost(e, HOST_DECLARE_PARAMETER, 0, reinterpret_cast<intptr_t>(&d));
    };
    // Two declarations of one id before the window applies them: the second is refused.
    EXPECT_EQ(declare(10), 1);
    EXPECT_EQ(declare(10), 0);
    EXPECT_EQ(declare(1), 0); // declared already
    // The header gives a size of 20 bytes, where the valid range block further down has 32. The
    // refusal happens at once and id 11 never reaches the queue.
    QXBlockHeader badBlock{1, 20};
    EXPECT_EQ(declare(11, &badBlock), 0);
    // A declaration queued after a queued removal of the same id is accepted.
    EXPECT_EQ(QXEffectCallHost(e, HOST_REMOVE_PARAMETER, 2, 0), 1);
    EXPECT_EQ(QXEffectCallHost(e, HOST_REMOVE_PARAMETER, 2, 0), 0);
    EXPECT_EQ(declare(2), 1);
    EXPECT_EQ(QXEffectCallHost(e, HOST_REMOVE_PARAMETER, 42, 0), 0); // not declared

    // An update brings a range outside the type's limits: ordered and clamped.
    QXRangeBlock range{};
    range.header = {PARAM_BLOCK_RANGE, 32};
    // Maximum and minimum are deliberately swapped. Ordering gives -1e9 to 1e9, and clamping to
    // the 16-bit type of parameter 10 leaves -32768 to 32767.
    range.maximum = -1e9;
    range.minimum = 1e9;
    ParameterDeclaration u{};
    u.id = 10;
    u.block = &range.header;
    std::strcpy(u.name, "Renamed");
    // Parameter 10 is itself still waiting in the queue, and an update to it is accepted all the
    // same. The index argument carries the bits that say which fields to take.
    EXPECT_EQ(QXEffectCallHost(e, HOST_UPDATE_PARAMETER, PARAM_UPDATE_NAME | PARAM_UPDATE_BLOCK,
                               reinterpret_cast<intptr_t>(&u)),
              1);
    // The queued changes are applied and reported while messages are pumped, so the notifications
    // have to be read after this call.
    PumpMessages();
    auto declared = Sent(NTF_PARAMETER_DECLARED);
    ASSERT_EQ(declared.size(), 2u); // 10, then 2 again
    EXPECT_EQ(declared[0].record.size(), 384u);
    EXPECT_EQ(GetU32(declared[0].record.data(), 64 + 292), 10u);
    EXPECT_EQ(GetU32(declared[0].record.data(), 64 + 296), 0u); // no block
    auto removed = Sent(NTF_PARAMETER_REMOVED);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(GetU32(removed[0].record.data(), 80), 2u);
    auto updated = Sent(NTF_PARAMETER_UPDATED);
    ASSERT_EQ(updated.size(), 1u);
    const uint8_t* rec = updated[0].record.data();
    // An update record is 8 bytes longer than a declaration record because the update bits sit at
    // 384. The 32-byte block therefore starts at 392, and the offset stored in the declaration
    // counts from the start of the record.
    ASSERT_EQ(updated[0].record.size(), 392u + 32u);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec + 64), "Renamed");
    EXPECT_EQ(GetU32(rec, 384), PARAM_UPDATE_NAME | PARAM_UPDATE_BLOCK);
    EXPECT_EQ(GetU32(rec, 64 + 296), 392u);
    EXPECT_EQ(GetF64(rec, 392 + 16), 32767.0);  // maximum
    EXPECT_EQ(GetF64(rec, 392 + 24), -32768.0); // minimum
}

TEST_F(PlexorTest, DeclaredChoiceListTravelsWithItsOptions) {
    // Listening has to come before the load, since the effect's own declarations are reported as
    // part of it.
    ASSERT_EQ(Listen(NTF_PARAMETER_DECLARED), 1u);
    AddTestEffect();
    auto declared = Sent(NTF_PARAMETER_DECLARED);
    ASSERT_EQ(declared.size(), 3u);
    // Gain: a 32-byte range block behind the record.
    EXPECT_EQ(declared[0].record.size(), 384u + 32u);
    EXPECT_EQ(GetF64(declared[0].record.data(), 384 + 16), 12.0);
    // Mode: the 16-byte choice list and its two 288-byte options.
    const auto& mode = declared[2].record;
    // The total is 384 + 16 + 576 = 976 bytes, all in one piece so that the receiver needs no
    // pointers into the effect.
    ASSERT_EQ(mode.size(), 384u + 16u + 2 * 288u);
    EXPECT_EQ(GetU32(mode.data(), 64 + 296), 384u);
    EXPECT_EQ(GetU32(mode.data(), 384), 2u);
    EXPECT_EQ(GetU32(mode.data(), 384 + 4), 16u);
    EXPECT_EQ(GetU32(mode.data(), 384 + 8), 2u);
    // The options' offset counts from the start of the record, not of the block: 384 + 16 = 400.
    // The second option then begins at 400 + 288 = 688.
    EXPECT_EQ(GetU32(mode.data(), 384 + 12), 400u);
    EXPECT_STREQ(reinterpret_cast<const char*>(mode.data() + 400 + 288), "Fast");
    // 64 + 300 = 364: the declaration starts at 64 in this record, against 96 in the watch
    // information answer.
    EXPECT_EQ(GetU32(mode.data(), 364), 1u); // flag word after the declaration
}

TEST_F(PlexorTest, ModuleRegistrationAndUserMessage) {
    uint8_t request[64] = {}, answer[80] = {};
    // The target's module number has a 5 placed in its upper 32 bits, and the request is still
    // accepted as meant for this manager.
    WriteRouting(request, 0, kClientId, ZeModuleId{kPlexorId.module | (5ull << 32), kStation}, kClientId);
    EXPECT_EQ(plexor->OnMessage(KIND_ACTION, ACT_MODULE_ADD_REGISTRATION, request, answer), 1);
    EXPECT_EQ(GetU32(answer, 72), 1u);
    EXPECT_TRUE(SameModule(GetModuleId(answer, 56), kClientId));
    // Repeating the request is refused because the client is registered already. The fill shows
    // that a refusal still writes its answer, with the result and the module fields set to zero.
    std::memset(answer, 0x33, sizeof answer);
    EXPECT_EQ(plexor->OnMessage(KIND_ACTION, ACT_MODULE_ADD_REGISTRATION, request, answer), 0);
    EXPECT_EQ(GetU32(answer, 72), 0u);
    EXPECT_EQ(GetU32(answer, 56), 0u);
    EXPECT_EQ(GetU32(answer, 64), 0u);
    EXPECT_EQ(GetU32(answer, 68), 0u);
    EXPECT_EQ(GetU32(answer, 60), 0x33333333u); // not part of the answer
    // A request aimed at another module number is turned down, whoever sends it.
    WriteRouting(request, 0, kClientId, ZeModuleId{99, kStation}, kClientId);
    EXPECT_EQ(plexor->OnMessage(KIND_ACTION, ACT_MODULE_ADD_REGISTRATION, request, answer), 0);

    Bind(1);
    Payload msg(76);
    // Offset 56 names the receiver, 60 the data size and 64 where the data starts: 4 bytes at 72,
    // which makes the payload 76 bytes long.
    SetU32(msg.data(), 56, 2);
    SetU32(msg.data(), 60, 4);
    SetU32(msg.data(), 64, 72);
    SetU32(msg.data(), 72, 3);
    Payload none = Act(ACT_USER_MESSAGE, msg);
    // Receiver 2 is not bound, so the answer carries no data and the log stays empty. The same
    // payload sent to 1 is delivered.
    EXPECT_EQ(GetU32(none.data(), 60), 0u);
    EXPECT_TRUE(Log().userValues.empty());
    SetU32(msg.data(), 56, 1);
    Payload reply = Act(ACT_USER_MESSAGE, msg);
    ASSERT_EQ(Log().userValues.size(), 1u);
    EXPECT_EQ(Log().userValues[0], 30u);
    ASSERT_EQ(GetU32(reply.data(), 60), 4u);
    void* data = const_cast<void*>(*AnswerBlockSlot(reply.data(), ACT_USER_MESSAGE, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(GetU32(data, 0), 0xBEEFu);
    plexor->OnMessage(KIND_ACTION, ACT_RELEASE_ANSWER, nullptr, data);
}

} // namespace

namespace {

TEST_F(PlexorTest, DialogShowsTheEffectsWindow) {
    plat::WindowClass cls;
    cls.name = "TestEffectWindow";
    cls.proc = &plat::DefWindowProc;
    plat::RegisterClass(cls);
    plat::Hwnd hwnd = plat::CreateWindowEx(0, "TestEffectWindow", "", 0, 0, 0, 10, 10, 0, 0, nullptr);
    ASSERT_NE(hwnd, 0u);
    // Loaded before the window is configured, so this node has none and the request to show it is
    // answered with 0.
    uint32_t plain = AddTestEffect();
    TestEffectConfig c;
    c.window = hwnd;
    Configure(c);
    uint32_t windowed = AddTestEffect();
    ASSERT_EQ(Listen(NTF_ZETS_DIALOG), 1u);
    // Asks to show (1) or hide (0) a node's window; the manager can be replaced to try a node that
    // is not Plexor's.
    auto dialog = [&](uint32_t zets, uint32_t show, const ZeModuleId& manager = kPlexorId) {
        Payload r(88);
        SetZetsId(r.data(), 56, ZetsId{zets, manager});
        SetU32(r.data(), 80, show);
        return Act(ACT_OPEN_ZETS_DIALOG, r);
    };
    EXPECT_EQ(GetU32(dialog(plain, 1).data(), 56), 0u);
    Payload shown = dialog(windowed, 1);
    // The answer gives the node id at 56, the state reached at 88 and the window handle at 92.
    EXPECT_EQ(GetU32(shown.data(), 56), 1u);
    EXPECT_EQ(GetU32(shown.data(), 92), hwnd);
    EXPECT_EQ(GetU64(shown.data(), 64), windowed);
    EXPECT_TRUE(plat::IsWindowVisible(hwnd));
    EXPECT_EQ(GetU32(dialog(windowed, 0).data(), 88), 0u);
    EXPECT_FALSE(plat::IsWindowVisible(hwnd));
    EXPECT_EQ(GetU32(dialog(windowed, 1, ZeModuleId{8, kStation}).data(), 56), 0u); // another manager's node
    auto sent = Sent(NTF_ZETS_DIALOG);
    // The successful show and hide are reported, while the requests for the plain node and the
    // other manager's node send nothing.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].record.size(), 88u);
    EXPECT_EQ(GetU64(sent[0].record.data(), 40), windowed);
    EXPECT_EQ(GetU32(sent[0].record.data(), 64), 1u);
    EXPECT_EQ(GetU32(sent[0].record.data(), 68), hwnd);
    // The notification names the client whose request caused it, in contrast to pin changes made
    // by the effect, which name the module itself.
    EXPECT_TRUE(SameModule(GetModuleId(sent[0].record.data(), 72), kClientId));
    RemoveZets(windowed); // the node destroys the effect's window with it
    EXPECT_FALSE(plat::IsWindow(hwnd));
}

} // namespace
