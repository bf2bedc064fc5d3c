// The frame: what the battle window shows each pass of the main loop.
#pragma once

namespace vxm {

// The OpenGL state that stays fixed for the whole battle.
void setFixedGlState();

// Draws one frame from the battle state and flips it to the window.
void renderFrame();

} // namespace vxm
