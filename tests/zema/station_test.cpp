#include "tests/zema/engine_fixture.h"
#include "zema/zeregistry.h"

TEST_F(EngineTest, StartReturnsHostModuleOneOnStationOne) {
    uint64_t expected = (uint64_t{GetHostId()} << 32) | 1;
    EXPECT_EQ(host.module, 1u);
    EXPECT_EQ(host.station, expected);
    ZeModuleId again = ZEMa_GetMyZeModuleHandle();
    EXPECT_EQ(again.module, 1u);
    EXPECT_EQ(again.station, expected);
    EXPECT_EQ(ctx->id.module, 1u);
}
