// What the window shows of a battle, apart from the battle itself: the
// camera, the cell picked under the pointer, shadows on or off, whose eyes
// the window looks through and the frame counter of the view's animations.
//
// The window program owns it and steers it with the same input snapshots
// that drive the rules, but the rules never read or move it: a battle
// checked on a server, tried out by the computer or played again from a
// record leaves every view where it was. A watcher keeps a View of its own
// while recorded turns play on the battle.
#pragma once

#include <cstdint>

#include "battle/core/logicTick.h"

namespace vxm {

// In cells relative to the map centre, and in degrees.
struct CameraPose {
    float x = 0, z = 0, height = 10, yaw = 0, pitch = 45;
};

struct View {
    CameraPose camera;
    bool showShadows = false;
    // Whose eyes the window shows: -1 for the current player's. While a
    // computer plays, or a turn is replayed, a person's own player is shown
    // instead, so that nothing hidden from that person reaches the screen.
    int viewPlayer = -1;
    // The pointer's place on the screen, -1..1 each way, for picking.
    float pickX = 0.0f;
    float pickY = 0.0f;
    int32_t frameCounter = 0;
    // Keys held at the last steer: a view changes on the press only.
    bool rightHeld = false;
    bool shadowKeyHeld = false;
};

// The window's 50 ms timer count: paces the loop and the view's animations;
// the rules never read it. The battle program's timer callback (Allegro's
// timer thread) advances it.
extern volatile int32_t timerTicks;

// The view of the window this thread draws in. A thread with no window
// (a server worker, a test stepping battles) has one nobody looks at.
View& windowView();

// Over the player's start point, height 10, pitch 45, facing the map centre.
void resetCamera(View& view, int player);

// Back to a fresh window's view, over player 0's start.
void resetView(View& view);

// The camera's part of a tick of input: the right button turns the view
// (with Alt raises and lowers it) while held, the screen edges scroll while
// it is up, and on the tick it goes either way the pointer is put back in
// the middle (the outcome says so). The camera stays over the bound
// battle's map. A watcher's input steers only this.
TickOutcome steerCamera(View& view, const InputSnapshot& input);

// A player's tick as the view sees it: the frame counter, S for shadows,
// then the camera.
TickOutcome steerView(View& view, const InputSnapshot& input);

} // namespace vxm
