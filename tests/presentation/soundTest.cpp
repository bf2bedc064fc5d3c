// Loudness by distance from the point under the eye.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/state/battleState.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/presentation/sound.h"

namespace vxm {
namespace {

TEST(SoundTest, VolumeStepsDownFourACellAndStopsAt64)
{
    resetBattleState();
    battle().mapWidth = 128;
    battle().mapHeight = 64;
    windowView().camera.x = -10.0f; // the eye over map point (54, 32)
    windowView().camera.z = 0.0f;
    windowView().camera.height = 12.0f;
    struct Case {
        const char* what;
        float x, y;
        int volume;
    };
    const Case cases[] = {
        {"under the eye", 54.0f, 32.0f, 255},
        {"within a cell", 54.7f, 32.4f, 255},
        {"one and a half cells", 55.5f, 32.0f, 251},
        {"63.9 cells", 54.0f, 32.0f + 63.9f, 3},
        {"64 cells: silent", 54.0f + 64.0f, 32.0f, -1},
        {"200 cells, beyond fixed point: silent", 254.0f, 32.0f, -1},
        {"nonsense position: silent", std::nanf(""), 32.0f, -1},
    };
    // The expectations fit 255 minus 4 per whole cell of distance. For example, 1.5 cells gives
    // 251 and 63.9 cells gives 255 - 252 = 3. From 64 cells on, or for a NaN position, the result
    // is -1.
    for (const Case& c : cases)
        EXPECT_EQ(soundVolume(c.x, c.y), c.volume) << c.what;
    // Puts camera x and height back for later tests; z was already set to 0.
    windowView().camera.x = 0.0f;
    windowView().camera.height = 10.0f;
}

} // namespace
} // namespace vxm
