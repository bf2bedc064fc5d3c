#include "battle/state/soundDoor.h"

namespace vxm {

namespace {
// Connected by the thread that plays the battle at a window; others are silent.
thread_local SoundDoor connected;
}

void connectSoundDoor(SoundDoor door) { connected = std::move(door); }

const SoundDoor& connectedSoundDoor() { return connected; }

void playSoundAt(const char* sample, float x, float height, float y)
{
    if (connected && sample)
        connected(sample, x, height, y);
}

} // namespace vxm
