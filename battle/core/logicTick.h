// One logic tick of the battle: the keys, the mouse and the camera, the click
// orders, the Alt path field, the move step, the end-phase key and the
// projectiles, run from a snapshot of the input so that no window is needed.
//
// The battle program fills the snapshot from Allegro's key, key_shifts and
// mouse state 20 times a second; tests build snapshots by hand. Nothing here
// ever waits: what the program's loop must do after the tick (wait for F9 to
// come up, put the pointer back in the middle) comes back in TickOutcome.
#pragma once

#include <array>
#include <cstdint>

namespace vxm {

struct InputSnapshot {
    std::array<bool, 10> digits{}; // keys 0..9
    bool keyS = false;
    bool keyW = false;
    bool keyF9 = false;
    bool shift = false; // modifiers; alt is also the Alt key of the path field
    bool ctrl = false;
    bool alt = false;
    int mouseX = 320; // screen pixels of a 640 x 480 screen
    int mouseY = 240;
    bool leftButton = false;
    bool rightButton = false;
    int mickeyX = 0; // mouse travel since the last tick
    int mickeyY = 0;
};

struct TickOutcome {
    bool endPhaseRan = false;   // the loop waits until F9 is up
    bool centrePointer = false; // the loop moves the pointer to (320, 240)
    bool turnPassed = false;    // the turn went to another player in this tick
};

// The camera, in cells relative to the map centre and in degrees.
extern float cameraX;
extern float cameraZ;
extern float cameraHeight;
extern float yaw;
extern float pitch;
extern bool showShadows;
extern bool quitRequested;
extern float pickX;
extern float pickY;
extern int32_t logicTicks;
extern int32_t frameCounter;

// The cell under the pointer. Written by the picking step of the frame, read
// by the click orders and the Alt key; kept while nothing picks.
extern int32_t cursorX;
extern int32_t cursorY;

// The cell whose path the preview shows, remembered at the Alt press.
extern int32_t pathPreviewX;
extern int32_t pathPreviewY;

// Over the player's start point, height 10, pitch 45, facing the map centre.
void resetCamera(int player);

// Camera, latches, counters and cursor back to their start values.
void resetLogicTick();

TickOutcome runLogicTick(const InputSnapshot& input);

} // namespace vxm
