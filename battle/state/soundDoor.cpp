/*
 * Keeps the sound callback in the bound battle's outlets and hands the rules' sound requests to
 * it.
 */
#include "battle/state/soundDoor.h"

#include "battle/state/battleState.h"

namespace vxm {

void connectSoundDoor(SoundDoor door) { battle().outlets->sound = std::move(door); }

const SoundDoor& connectedSoundDoor() { return battle().outlets->sound; }

void playSoundAt(const char* sample, float x, float height, float y)
{
    const SoundDoor& door = battle().outlets->sound;
    // An empty door or a null sample name plays nothing.
    if (door && sample)
        door(sample, x, height, y);
}

} // namespace vxm
