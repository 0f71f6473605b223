// Notification records on their way to a module: size checks and the re-pointing of the
// slots they carry.

#include <algorithm>
#include <cstring>

#include "tests/zema/engine_fixture.h"

namespace {

std::vector<uint8_t> Record(uint32_t code, uint32_t size, const ZeModuleId& target) {
    std::vector<uint8_t> r(std::max<size_t>(size, 40), 0);
    SetU32(r.data(), notify_record::kCode, code);
    SetModuleId(r.data(), notify_record::kTarget, target);
    r.resize(size); // a short record loses part of its target
    return r;
}

} // namespace

class NotifyTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        module = LoadTestModule();
        ASSERT_EQ(module.module, 2u);
    }
    // Sends the record and returns what the module received, if anything. A marker record
    // sent behind it shows when the link has handled it.
    bool Deliver(const std::vector<uint8_t>& record, TestEvent* out) {
        lib.clear();
        ZEMa_SendNotification(ctx, module, record.data(), static_cast<uint32_t>(record.size()));
        auto marker = Record(kMarker, 40, module);
        ZEMa_SendNotification(ctx, module, marker.data(), 40);
        EXPECT_TRUE(PumpUntil([&] {
            for (const TestEvent& e : lib.All())
                if (e.code == static_cast<int32_t>(kMarker))
                    return true;
            return false;
        }));
        for (const TestEvent& e : lib.All())
            if (e.kind == KIND_NOTIFY && e.code != static_cast<int32_t>(kMarker)) {
                *out = e;
                return true;
            }
        return false;
    }
    std::vector<TestEvent> WaitEvents() {
        PumpUntil([&] { return !lib.All().empty(); });
        return lib.All();
    }
    static constexpr uint32_t kMarker = 3000;
    ZeModuleId module{};
};

TEST_F(NotifyTest, RecordsShorterThanTheirCodeNeedsAreDropped) {
    TestEvent e;
    EXPECT_TRUE(Deliver(Record(NTF_ZETS_ADDED, 120, module), &e));
    EXPECT_EQ(e.size, 120u);
    EXPECT_EQ(GetU32(e.bytes, 112), 0u); // both text slots null: unchanged
    EXPECT_EQ(GetU32(e.bytes, 116), 0u);
    EXPECT_FALSE(Deliver(Record(NTF_ZETS_ADDED, 119, module), &e));
    EXPECT_FALSE(Deliver(Record(2070, 39, module), &e));
    EXPECT_TRUE(Deliver(Record(2070, 40, module), &e));
    EXPECT_FALSE(Deliver(Record(NTF_PIN_FORMAT_CHANGED, 215, module), &e));
}

TEST_F(NotifyTest, TextSlotsPointIntoTheRecord) {
    auto r = Record(NTF_ZETS_CHANGED, 128 + 8 + 6, module);
    SetU32(r.data(), 120, 0x1234); // the sender's own addresses mean nothing here
    SetU32(r.data(), 124, 0x5678);
    std::memcpy(r.data() + 128, u"abc", 8);
    std::memcpy(r.data() + 136, u"de", 6);
    TestEvent e;
    ASSERT_TRUE(Deliver(r, &e));
    EXPECT_EQ(GetU32(e.bytes, 120), 128u);
    EXPECT_EQ(GetU32(e.bytes, 124), 136u);

    // A first text without its terminator inside the record is not delivered.
    auto open = Record(NTF_ZETS_REMOVED, 124, module);
    SetU32(open.data(), 112, 1);
    std::memcpy(open.data() + 120, u"ab", 4);
    EXPECT_FALSE(Deliver(open, &e));
}

TEST_F(NotifyTest, ValueBlocksOfParameterRecords) {
    // Type 7 is not a value type: the value slot is cleared.
    auto r = Record(NTF_PARAMETER_DECLARED, 384 + 32, module);
    SetU32(r.data(), 360, 1);
    SetU32(r.data(), 384, 7);
    SetU32(r.data(), 388, 32);
    TestEvent e;
    ASSERT_TRUE(Deliver(r, &e));
    EXPECT_EQ(GetU32(e.bytes, 360), 0u);
    // Type 2 of 16 bytes with data: its inner slot points behind the block header.
    auto u = Record(NTF_PARAMETER_UPDATED, 392 + 24, module);
    SetU32(u.data(), 360, 1);
    SetU32(u.data(), 392, 2);
    SetU32(u.data(), 396, 16);
    SetU32(u.data(), 400, 2);
    SetU32(u.data(), 404, 0x99);
    ASSERT_TRUE(Deliver(u, &e));
    EXPECT_EQ(GetU32(e.bytes, 360), 392u);
    EXPECT_EQ(GetU32(e.bytes, 404), 392u + 16);
    // A record that ends where its value block would start has no readable block.
    auto bare = Record(NTF_PARAMETER_DECLARED, 384, module);
    SetU32(bare.data(), 360, 1);
    ASSERT_TRUE(Deliver(bare, &e));
    EXPECT_EQ(GetU32(e.bytes, 360), 0u);
}

TEST_F(NotifyTest, ParameterChangedRecordsCarryTheirValue) {
    ZetsId zets{4, module};
    lib.clear();
    EXPECT_EQ(ZEMa_SendZetsNotification(ctx, module, zets, 50, nullptr, 0), 0); // asynchronous: 0
    auto events = WaitEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, static_cast<int32_t>(NTF_PARAMETER_CHANGED));
    EXPECT_EQ(events[0].size, 80u);
    EXPECT_EQ(GetU32(events[0].bytes, 40), 50u);
    EXPECT_EQ(GetU64(events[0].bytes, 48), 4u);
    EXPECT_EQ(GetU32(events[0].bytes, 72), 80u);

    const double v = 2.5;
    lib.clear();
    ZEMa_SendZetsNotification(ctx, module, zets, 51, &v, sizeof v);
    events = WaitEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].size, 88u);
    EXPECT_EQ(GetF64(events[0].bytes, 80), 2.5);
}

TEST_F(NotifyTest, StationReadyReachesEveryModuleAndModuleRegistrationsReachTheModule) {
    // A module registration goes to the subject's module, which keeps its own listeners.
    lib.clear();
    EXPECT_EQ(ZEMa_AddZeModuleNotification(ctx, module, NTF_STREAMING_STARTED, 0, nullptr), 1u);
    auto events = lib.All();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, static_cast<int32_t>(ACT_ADD_NOTIFICATION));
    EXPECT_EQ(GetU32(events[0].bytes, 56), REG_CLASS_MODULE);
    EXPECT_EQ(GetU32(events[0].bytes, 64), 88u);
    EXPECT_EQ(GetU64(events[0].bytes, 88), module.module);
    // A station subject with another code is not answered.
    EXPECT_EQ(ZEMa_AddZeStationNotification(ctx, host.station, NTF_STREAMING_STARTED, 0, nullptr), 0u);
    // Registrations need a module number unless the subject is a station.
    EXPECT_EQ(ZEMa_AddZetsNotification(ctx, ZetsId{1, ZeModuleId{0, host.station}}, 2057, 0, nullptr), 0u);

    lib.clear();
    ASSERT_EQ(g_station->NotifyStationReady(host.station), 1);
    events = WaitEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, static_cast<int32_t>(NTF_STATION_READY));
    EXPECT_EQ(GetU32(events[0].bytes, 48), 1u);
    EXPECT_EQ(GetU32(events[0].bytes, 52), 1u);
}
