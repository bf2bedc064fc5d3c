#include "battle/simulation/dice.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace vxm {
namespace {

// A turn is played again on other machines, so the draws for a seed are
// fixed numbers, the same whatever compiler or C library built the program.
// The table was worked out by a second implementation of the algorithm.
TEST(Dice, KnownDrawsForASeed)
{
    const struct {
        uint32_t seed;
        std::array<uint32_t, 4> draws;
    } cases[] = {
        {0u, {0x4434b462u, 0x00159c37u, 0x39285b08u, 0x256d8104u}},
        {1u, {0xa087eaf3u, 0x00b349c9u, 0x8706c4ebu, 0xfb2627fdu}},
        {42u, {0x99e1ef7cu, 0x72c32b8au, 0xda3b32c0u, 0xab73b0adu}},
        {0xdeadbeefu, {0xf0fd995au, 0x4466f0cfu, 0xc5a3fa66u, 0x5bb06c70u}},
        {0xffffffffu, {0xe57bf3d3u, 0x3081a5a4u, 0xb7350390u, 0xf1ade904u}},
    };
    for (const auto& c : cases) {
        seedDice(c.seed);
        for (uint32_t expected : c.draws)
            EXPECT_EQ(drawDice(), expected) << "seed " << c.seed;
    }
}

TEST(Dice, RollsStayOnTheDieAndTheStateCanBePutBack)
{
    seedDice(7);
    std::set<int32_t> faces;
    for (int i = 0; i < 2000; ++i) {
        const int32_t roll = rollDice(6);
        ASSERT_GE(roll, 0);
        ASSERT_LT(roll, 6);
        faces.insert(roll);
    }
    EXPECT_EQ(faces.size(), 6u);

    const uint32_t kept = diceState();
    const uint32_t next = drawDice();
    drawDice();
    setDiceState(kept);
    EXPECT_EQ(drawDice(), next);
}

} // namespace
} // namespace vxm
