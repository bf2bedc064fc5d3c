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
        DrawnWindow w = drawnWindowFor(256, 256, c.eyeX, c.eyeZ, c.radius);
        EXPECT_EQ(w.x0, c.expected.x0);
        EXPECT_EQ(w.x1, c.expected.x1);
        EXPECT_EQ(w.y0, c.expected.y0);
        EXPECT_EQ(w.y1, c.expected.y1);
    }
}

} // namespace
} // namespace vxm
