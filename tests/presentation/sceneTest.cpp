// The window of cells drawn in detail around the cell under the eye.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/presentation/scene.h"

namespace vxm {
namespace {

TEST(SceneTest, DrawnWindowFollowsTheEyeAndStopsAtTheMapEdges)
{
    struct Case {
        const char* what;
        int32_t w, h;
        float eyeX, eyeZ;
        bool big;
        DrawnWindow expected;
    };
    // In the far-off case, -100 + 64 = -36 gives -52 to -20. The low end is clamped to 0 and x1
    // stays below x0, so no column is drawn. In the odd-size case, 65 / 2 = 32 and 33 / 2 = 16.
    const Case cases[] = {
        {"over cell 0,0", 128, 64, -64.0f, -32.0f, false, {0, 16, 0, 16}},
        {"map centre", 128, 64, 0.0f, 0.0f, false, {48, 80, 16, 48}},
        {"map centre, big view", 128, 64, 0.0f, 0.0f, true, {40, 88, 8, 56}},
        {"far off the map: nothing", 128, 64, -100.0f, 0.0f, false, {0, -20, 16, 48}},
        {"fraction truncated toward zero", 128, 64, -0.5f, 0.9f, false, {47, 79, 16, 48}},
        {"odd map size halves down", 65, 33, 0.0f, 0.0f, false, {16, 48, 0, 32}},
        {"not a number: nothing", 128, 64, std::nanf(""), 0.0f, false, {0, -99984, 16, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cell under the eye is the eye position plus half the map size, truncated toward
        // zero. The window runs 16 cells either side (24 when big) and is clamped at 0. At the
        // centre of 128 x 64 that gives 64 ± 16 = 48 to 80 and 32 ± 16 = 16 to 48.
        DrawnWindow w = drawnWindowFor(c.w, c.h, c.eyeX, c.eyeZ, c.big);
        EXPECT_EQ(w.x0, c.expected.x0);
        EXPECT_EQ(w.x1, c.expected.x1);
        EXPECT_EQ(w.y0, c.expected.y0);
        EXPECT_EQ(w.y1, c.expected.y1);
    }
}

TEST(SceneTest, FarViewWidensTheWindowToItsRadius)
{
    struct Case {
        float eyeX, eyeZ;
        int32_t radius;
        DrawnWindow expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 48, {80, 176, 80, 176}},
        {-128.0f, 127.0f, 48, {0, 48, 207, 255}},
        {0.0f, 0.0f, 128, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        // On 256 x 256 the high end is clamped to 255. Eye z 127 gives cell 255 and a window of
        // 207 to 303, cut to 255. Radius 128 around cell 128 covers the whole map.
        DrawnWindow w = drawnWindowFor(256, 256, c.eyeX, c.eyeZ, c.radius);
        EXPECT_EQ(w.x0, c.expected.x0);
        EXPECT_EQ(w.x1, c.expected.x1);
        EXPECT_EQ(w.y0, c.expected.y0);
        EXPECT_EQ(w.y1, c.expected.y1);
    }
}

// The projection the camera builds (glFrustum(-0.5, 0.5, -0.375, 0.375, 1,
// 100) followed by a yaw about the vertical axis), worked out here as GL
// would, column-major, for an eye at the origin.
void cameraClip(float yawDegrees, float (&clip)[16])
{
    // With near 1, right 0.5 and top 0.375, the diagonal scale terms are n/r = 2 and n/t ≈ 2.667.
    const float n = 1.0f, f = 100.0f, r = 0.5f, t = 0.375f;
    const float frustum[16] = {n / r, 0, 0, 0, 0, n / t, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
    const float a = yawDegrees * 3.14159265f / 180.0f;
    // A rotation about the vertical axis by a, stored column by column.
    const float turn[16] = {std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, 0, 0, 0, 1};
    // clip = frustum × turn, column-major: entry (row, c) is row `row` of frustum times column c
    // of turn.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            clip[c * 4 + row] = 0;
            for (int k = 0; k < 4; ++k)
                clip[c * 4 + row] += frustum[k * 4 + row] * turn[c * 4 + k];
        }
}

TEST(SceneTest, BoxesWhollyOutsideTheViewAreTold)
{
    struct Case {
        const char* what;
        float yaw;
        float low[3], high[3];
        bool outside;
    };
    // Yaw 0 looks down -z; the view is 0.5 to the side and 0.375 up or down
    // for every unit ahead, from 1 to 100 ahead.
    const Case cases[] = {
        {"straight ahead", 0, {-1, -1, -11}, {1, 1, -9}, false},
        {"behind the eye", 0, {-1, -1, 5}, {1, 1, 7}, true},
        {"round the eye, through the near plane", 0, {-2, -2, -2}, {2, 2, 2}, false},
        {"closer than the near plane", 0, {-0.1f, -0.1f, -0.5f}, {0.1f, 0.1f, -0.2f}, true},
        {"beyond the far plane", 0, {-1, -1, -130}, {1, 1, -110}, true},
        {"off to the left", 0, {-20, -1, -11}, {-6, 1, -9}, true},
        {"reaching into the left edge", 0, {-20, -1, -11}, {-4, 1, -9}, false},
        {"below the view", 0, {-1, -20, -11}, {1, -5, -9}, true},
        {"ahead once the eye has turned to +x", 90, {9, -1, -1}, {11, 1, 1}, false},
        {"straight ahead once the eye has turned away", 90, {-1, -1, -11}, {1, 1, -9}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float clip[16];
        cameraClip(c.yaw, clip);
        // At 10 ahead the view reaches 5 to each side. A box spanning z -11 to -9 whose right side
        // is at x -6 lies wholly to the left and is outside, while one reaching -4 is inside. A
        // box that surrounds the eye counts as inside.
        EXPECT_EQ(boxOutsideFrustum(clip, c.low, c.high), c.outside);
    }
}

} // namespace
} // namespace vxm
