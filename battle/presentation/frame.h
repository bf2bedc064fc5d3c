// The frame: what the battle window shows each pass of the main loop, drawn
// from the battle state alone, so a game restored from a file looks exactly
// like the live one.
#pragma once

#include <string>

#include "battle/core/logicTick.h"

namespace vxm {

struct Unit;

// Whose eyes the window shows is viewPlayer (battle/core/logicTick.h), set
// by the session.

// Whether the shown player sees (and identifies) a unit in this frame.
bool shownVisible(const Unit& u);
bool shownIdentified(const Unit& u);
// Whether a shell in flight or bursting is shown: through another player's
// eyes only within the all-round sight circle of one of that player's units
// with a clear line to it, so that no shot betrays a hidden gun.
bool shownProjectile(float x, float y);
// Takes the shown player's sight for the frame about to be drawn; the frame
// does this itself, tests call it to see what a frame would show.
void updateShownSight();

// True while the window shows the battle through someone else's eyes than
// the current player's: the current player's selection, paths and panels
// are then not drawn.
bool viewingOtherPlayer();
// The current player's selected unit, or none while someone else watches.
const Unit* selectedRecordOfCurrent();

// The OpenGL state that stays fixed for the whole battle (the scene's light,
// culling, depth test, texturing).
void setFixedGlState();

// Draws one frame and flips it to the window: sky, terrain and smoke, path
// preview (Alt held), shadows, units, selection box and sight arcs (V held),
// picking and the cell cursor, projectiles, placement zone, then the 2D
// overlay (unit panel while F1 is held).
void renderFrame();
// The same frame into the back buffer, not shown.
void composeFrame();

// The first free "shot<n>.bmp" in the working directory, n from 1.
std::string nextScreenshotName();

// Writes the window's picture under the first free name; false when it could
// not be written. `draw` draws what the window shows without flipping it,
// when that is not the battle's frame.
bool saveScreenshot(void (*draw)() = nullptr);

} // namespace vxm
