/*
 * Checks typePoints and armyPoints against worked figures: four parts and their total, 600 + 310 +
 * 240 + 180 = 1330 for the medium type, and all zeros for empty types and armies.
 */
#include "battle/simulation/points.h"

#include <gtest/gtest.h>

using namespace vxm;

TEST(Points, TypeAndArmyExamples)
{
    ArmyUnitType medium{"Medium", 1, 0, 1, 2, 20, 10, 5};
    EXPECT_EQ(typePoints(medium), (PointsFigures{600, 310, 240, 180, 1330}));

    ArmyUnitType hover{"Hover MG", 0, 3, -1, 4, 0, 30, 2};
    ArmyUnitType none{"Nothing", 4, 5, 3, 3, 30, 30, 0};
    ArmyFile army{"North", {medium, hover, none}};
    EXPECT_EQ(armyPoints(army), (PointsFigures{4000, 1800, 1200, 1260, 8260}));
}

TEST(Points, EmptyPartsAndRoundsWithoutShellAddNothing)
{
    EXPECT_EQ(typePoints(ArmyUnitType{}), PointsFigures{});
    // Every part set to -1 leaves zeros even with the later fields set.
    EXPECT_EQ(typePoints(ArmyUnitType{"", -1, -1, -1, -1, 30, 30, 1}), PointsFigures{});
    EXPECT_EQ(armyPoints(ArmyFile{"Empty", {}}), PointsFigures{});
}
