#include <gtest/gtest.h>

#include <cstddef>

#include "zema/stationmap.h"
#include "zema/zebinding.h"
#include "zema/zemessages.h"
#include "zema/zemodule.h"
#include "zema/zemoduleutility.h"

TEST(Layout, Placeholder) { EXPECT_EQ(sizeof(StationSlot), 152u); }
