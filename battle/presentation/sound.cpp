/*
 * Plays the rules' sound requests through Allegro, quieter with distance from the map point under
 * the camera. soundVolume measures that distance with the fixed-point square root, and
 * connectSoundEffects registers the callback that finds each sample and plays it once, centred and
 * at normal pitch.
 */
#include "sound.h"

#include <allegro.h>

#include <cmath>

#include "assets.h"
#include "battle/state/battleState.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/state/soundDoor.h"
#include "battle/simulation/fixedMath.h"

namespace vxm {

namespace {
constexpr float hearingRange = 64.0f;
constexpr int volumeStepPerCell = 4;
} // namespace

int soundVolume(float x, float y)
{
    // The camera is kept relative to the map centre, so adding half the map size gives map
    // coordinates.
    const float dx = x - (static_cast<float>(battle().mapWidth / 2) + windowView().camera.x);
    const float dy = y - (static_cast<float>(battle().mapHeight / 2) + windowView().camera.z);
    const float d2 = dx * dx + dy * dy;
    if (!std::isfinite(d2))
        return -1;
    // Fixed point saturates beyond 32767, which is far out of hearing anyway.
    const float d = static_cast<float>(fromFixed(fixedSqrt(toFixed(d2))));
    if (!(d < hearingRange))
        return -1;
    // Distance is truncated: d = 10.7 gives 255 - 40 = 215; d just under 64 gives 3, so results
    // stay within 3..255.
    return 255 - volumeStepPerCell * static_cast<int>(d);
}

void connectSoundEffects()
{
    connectSoundDoor([](const char* sample, float x, float /*height*/, float y) {
        SAMPLE* s = soundNamed(sample);
        if (!s)
            return; // a sample that failed to load stays silent
        int volume = soundVolume(x, y);
        if (volume >= 0)
            play_sample(s, volume, 128, 1000, 0);
    });
}

} // namespace vxm
