// The picture the window shows, as the session says: the battle, the
// hand-over screen between two people, or the closing screen at the end.
#pragma once

namespace vxm {

// Draws it and shows it.
void renderWindowScreen();

// The picture shown, saved as the next screenshot.
void saveWindowScreenshot();

} // namespace vxm
