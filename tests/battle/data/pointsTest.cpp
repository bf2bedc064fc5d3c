/*
 * Tests typePoints and armyPoints. Each returns five PointsFigures, the last being the sum of the
 * first four, e.g. 600 + 310 + 240 + 180 = 1330. The tests cover an ordinary army, empty parts,
 * and int32 wrap-around on extreme values.
 */
#include "battle/data/points.h"

#include <gtest/gtest.h>

using namespace vxm;

TEST(Points, TypeAndArmyExamples)
{
    ArmyUnitType medium{"Medium", 1, 0, 1, 2, 20, 10, 5};
    EXPECT_EQ(typePoints(medium), (PointsFigures{600, 310, 240, 180, 1330}));

    ArmyUnitType hover{"Hover MG", 0, 3, -1, 4, 0, 30, 2};
    ArmyUnitType none{"Nothing", 4, 5, 3, 3, 30, 30, 0};
    ArmyFile army{"North", {medium, hover, none}};
    // The army total follows the same rule: 4000 + 1800 + 1200 + 1260 = 8260.
    EXPECT_EQ(armyPoints(army), (PointsFigures{4000, 1800, 1200, 1260, 8260}));
}

TEST(Points, EmptyPartsAndRoundsWithoutShellAddNothing)
{
    EXPECT_EQ(typePoints(ArmyUnitType{}), PointsFigures{});
    // With every part at -1, the other fields add nothing, even though they are nonzero.
    EXPECT_EQ(typePoints(ArmyUnitType{"", -1, -1, -1, -1, 30, 30, 1}), PointsFigures{});
    EXPECT_EQ(armyPoints(ArmyFile{"Empty", {}}), PointsFigures{});
}

TEST(Points, HugeFiguresWrapAsThirtyTwoBitIntegers)
{
    // A hand-made file may hold any int32; the figures wrap as the design's
    // 32-bit arithmetic does, and no product may overflow on the way.
    const int32_t most = 2147483647;
    ArmyUnitType wild{"Wild", 1, 0, 1, 2, most, -5, most};
    EXPECT_EQ(typePoints(wild), (PointsFigures{600, 310, -12, -90, 808}));
    EXPECT_EQ(armyPoints(ArmyFile{"A", {wild}}), (PointsFigures{-600, -310, 12, 90, -808}));

    ArmyUnitType heavies{"Heavy", 4, -1, -1, -1, 0, 0, 1000000};
    // -1894967296 is 2,400,000,000 less 2^32: a positive total past the int32 range wraps around.
    EXPECT_EQ(armyPoints(ArmyFile{"B", {heavies, heavies, heavies}}),
              (PointsFigures{-1894967296, 0, 0, 0, -1894967296}));
}
