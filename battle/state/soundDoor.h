// The one way rules make a sound: they name the sample file and the place.
// The battle program connects the door to Allegro's mixer; tests connect a
// recorder. With nothing connected the battle is silent. The door belongs to
// the bound battle's place (see BattleOutlets): a copy of a battle is silent.
#pragma once

#include <functional>

namespace vxm {

// sample is the file name the catalogue gives ("HTS.wav", "EXP.wav", ...).
using SoundDoor = std::function<void(const char* sample, float x, float height, float y)>;

void connectSoundDoor(SoundDoor door);
const SoundDoor& connectedSoundDoor();
void playSoundAt(const char* sample, float x, float height, float y);

} // namespace vxm
