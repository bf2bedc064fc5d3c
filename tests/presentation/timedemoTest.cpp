// The timedemo's flight path and the figures it reports.
#include "battle/presentation/timedemo.h"
#include "battle/view/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vxm {
namespace {

TEST(Timedemo, FlightCirclesTheCentreLookingAtItHighThenLow)
{
    const int frames = 600;
    for (int f = 0; f < frames; f += 37) {
        SCOPED_TRACE(f);
        const CameraPose p = timedemoPose(f, frames);
        const float r = std::hypot(p.x, p.z);
        EXPECT_NEAR(r, 10.0f, 1e-3f);
        // The view's forward direction at this yaw points back to the centre.
        const float a = p.yaw * std::numbers::pi_v<float> / 180.0f;
        EXPECT_NEAR(std::sin(a) * -p.x / r + -std::cos(a) * -p.z / r, 1.0f, 1e-4f);
        EXPECT_GE(p.yaw, 0.0f);
        EXPECT_LT(p.yaw, 360.0f);
        const bool high = f < frames / 2;
        EXPECT_EQ(p.height, high ? 10.0f : 3.0f);
        EXPECT_EQ(p.pitch, high ? 45.0f : 15.0f);
    }
    // Each half is one whole turn: a quarter of the way round, a quarter turn.
    const CameraPose start = timedemoPose(0, frames), quarter = timedemoPose(75, frames);
    EXPECT_NEAR(std::fmod(quarter.yaw - start.yaw + 360.0f, 360.0f), 270.0f, 1e-3f);
    // Odd and tiny counts, and frames outside the flight, stay on the path.
    for (auto [f, n] : {std::pair{0, 1}, {2, 3}, {-5, 10}, {10, 10}, {0, 0}}) {
        const CameraPose p = timedemoPose(f, n);
        EXPECT_NEAR(std::hypot(p.x, p.z), 10.0f, 1e-3f) << f << " of " << n;
    }
}

TEST(Timedemo, FrameRatesFromFrameTimes)
{
    struct Case {
        std::vector<double> seconds;
        FrameRates expected;
        const char* line;
    };
    const Case cases[] = {
        {{0.01, 0.04, 0.02}, {3, 0.07, 3 / 0.07, 25.0, 50.0},
         "3 frames, 0.07 seconds, 42.9 frames per second (min 25.0, median 50.0)"},
        {{0.02, 0.01, 0.01, 0.02}, {4, 0.06, 4 / 0.06, 50.0, 1 / 0.015},
         "4 frames, 0.06 seconds, 66.7 frames per second (min 50.0, median 66.7)"},
        {{}, {0, 0, 0, 0, 0}, "0 frames, 0.00 seconds, 0.0 frames per second (min 0.0, median 0.0)"},
    };
    for (const Case& c : cases) {
        const FrameRates r = summariseFrames(c.seconds);
        EXPECT_EQ(r.frames, c.expected.frames);
        EXPECT_NEAR(r.seconds, c.expected.seconds, 1e-9);
        EXPECT_NEAR(r.mean, c.expected.mean, 1e-6);
        EXPECT_NEAR(r.slowest, c.expected.slowest, 1e-6);
        EXPECT_NEAR(r.median, c.expected.median, 1e-6);
        EXPECT_EQ(frameRatesLine(r), c.line);
    }
}

} // namespace
} // namespace vxm
