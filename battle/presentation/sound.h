// Sound effects: every sample is played once at a place on the map, quieter
// the farther that place is from the point under the eye, silent from 64
// cells on. No stereo placement.
#pragma once

namespace vxm {

// Allegro volume 0..255 for a sound at map position (x, y) heard from the
// point under the camera, or -1 when it is out of hearing.
int soundVolume(float x, float y);

// Connects the rules' sound door to Allegro's mixer; samples are found by
// the file names the rules pass.
void connectSoundEffects();

} // namespace vxm
