/*
 * Tests the fixed-point maths, where 0x10000 is 1.0 and a circle is 256 binary degrees, so 64 is a
 * quarter turn. The cases pin conversions to and from doubles and ints with rounding and
 * saturation, atan2 bearings, square roots, multiplication, table sine, cosine and arcsine, and
 * two ways of turning degrees into binary degrees.
 */
#include "battle/simulation/fixedMath.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace vxm;

// fixedAtan2(dx, dy) measures from +y toward +x: (1,0) gives 64 and (0,-1) gives 128. A negative
// dx gives a negative bearing. Offsets along one line, like (1,1) and (7,7), share a bearing.
TEST(FixedMath, BearingsOfOffsetsRoundToWholeBinaryDegrees)
{
    struct Case {
        int dx, dy, bearing;
    } cases[] = {
        {0, 1, 0},     {1, 0, 64},    {0, -1, 128},   {-1, 0, -64},  {1, 1, 32},   {7, 7, 32},
        {1, 2, 19},    {1, -6, 121},  {-1, -6, -121}, {1, -1, 96},   {-1, -1, -96}, {16, 17, 31},
        {17, 16, 33},  {13, 8, 42},   {14, 9, 41},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedToInt(fixedAtan2(intToFixed(c.dx), intToFixed(c.dy))), c.bearing)
            << "offset (" << c.dx << ", " << c.dy << ")";
    EXPECT_EQ(fixedAtan2(0, 0), 0) << "no direction at all";
}

TEST(FixedMath, DistancesRoundHalvesUpAndSaturate)
{
    struct Case {
        double squared;
        int rounded;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {5, 2}, {13, 4}, {25, 5}, {200, 14}, {210.25, 15}, {110.25, 11},
        {40000, 181}, // beyond 32767 the square saturates at the largest fixed value
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedToInt(fixedSqrt(toFixed(c.squared))), c.rounded) << c.squared;
    EXPECT_EQ(fixedSqrt(toFixed(-4.0)), 0);
}

TEST(FixedMath, ConversionRoundsToNearestAndSaturates)
{
    struct Case {
        double in;
        Fixed out;
    } cases[] = {
        {1.0, 0x10000},          {-1.0, -0x10000},      {0.5 / 65536, 1},       {-0.5 / 65536, -1},
        {0.49 / 65536, 0},       {32767.0, 32767 << 16}, {40000.0, 0x7FFFFFFF}, {-40000.0, -0x7FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toFixed(c.in), c.out) << c.in;
    EXPECT_EQ(fixedToInt(toFixed(2.5)), 3);
    EXPECT_EQ(fixedToInt(toFixed(-2.5)), -2) << "halves round up, also below zero";
    // 300 × 300 = 90000 is beyond the range, so a positive product saturates to 0x7FFFFFFF and a
    // negative one to 0x80000000.
    EXPECT_EQ(fixedMul(intToFixed(300), intToFixed(300)), 0x7FFFFFFF);
    EXPECT_EQ(fixedMul(intToFixed(-300), intToFixed(300)), static_cast<Fixed>(0x80000000u));
    EXPECT_EQ(fixedMul(toFixed(0.5), toFixed(0.25)), toFixed(0.125));
}

TEST(FixedMath, TableTrigonometryOnBinaryDegrees)
{
    struct Case {
        double angle, sine, cosine;
    } cases[] = {
        {0, 0, 1}, {64, 1, 0}, {128, 0, -1}, {192, -1, 0}, {-64, -1, 0}, {32, 0.7071, 0.7071},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(fromFixed(fixedSin(toFixed(c.angle))), c.sine, 1e-4) << c.angle;
        EXPECT_NEAR(fromFixed(fixedCos(toFixed(c.angle))), c.cosine, 1e-4) << c.angle;
    }
    // The table holds half binary degrees: a quarter degree reads the next entry.
    EXPECT_EQ(fixedSin(toFixed(0.25)), fixedSin(toFixed(0.5)));
    // 30 degrees is 30 × 256 / 360 ≈ 21.333 binary degrees.
    EXPECT_NEAR(fromFixed(fixedAsin(toFixed(0.5))), 21.3333, 1e-3);
    EXPECT_EQ(fixedAsin(fixedOne), intToFixed(64));
    EXPECT_EQ(fixedAsin(toFixed(1.5)), 0) << "outside -1..1";
}

TEST(FixedMath, DegreesToBinaryDegrees)
{
    struct Case {
        float degrees;
        int whole, truncated;
    } cases[] = {
        {45.0f, 31, 31},   {20.0f, 14, 14},   {60.0f, 42, 42},     {180.0f, 127, 127},
        {6.0f, 4, 4},      {90.0f, 63, 63},   {45.9f, 31, 32},     {-90.0f, -63, -63},
        {0.0f, 0, 0},      {1.5f, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wholeBinaryDegrees(c.degrees), c.whole) << c.degrees;
        EXPECT_EQ(truncatedBinaryDegrees(c.degrees), c.truncated) << c.degrees;
    }
    // Figures from a damaged file still give some angle, not undefined casts.
    EXPECT_EQ(truncatedBinaryDegrees(std::nanf("")), 0);
    // Huge inputs stay within a bounded angle instead of overflowing an integer cast.
    EXPECT_LT(std::abs(truncatedBinaryDegrees(3e38f)), 256 * 11);
    EXPECT_LT(std::abs(wholeBinaryDegrees(-3e38f)), 256 * 11);
}
