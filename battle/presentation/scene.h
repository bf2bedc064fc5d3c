// The scene: the fixed OpenGL state, the camera, the one light, the window of
// cells drawn in detail and the sky box.
//
// One map cell is one world unit; grid x is world X, grid y is world Z, Y is
// up and the map centre is the origin. The whole camera lives in the
// projection matrix, so the model-view matrix only places objects in the
// world and lighting is worked out in world coordinates.
#pragma once

#include <cstdint>

namespace vxm {

struct DrawnWindow {
    int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1; // inclusive; x0 > x1 means no cells
};

// The square of cells around the cell under the eye: radius 16, or 24 with
// the big view, cut at the map edges.
DrawnWindow drawnWindowFor(int32_t mapW, int32_t mapH, float eyeX, float eyeZ, bool big);
DrawnWindow drawnWindowFor(int32_t mapW, int32_t mapH, float eyeX, float eyeZ, int32_t radius);

// This frame's window; the terrain, unit and effect passes visit it.
extern DrawnWindow drawn;

// World X and Z of the low corner of grid cell (x, y).
inline float cellWorldX(int32_t x, int32_t mapW) { return static_cast<float>(x - mapW / 2); }
inline float cellWorldZ(int32_t y, int32_t mapH) { return static_cast<float>(y - mapH / 2); }

void initScene();
// The window of this frame: the far view's radius when one is asked for.
void computeDrawnWindow();
// The camera into the projection matrix.
void loadCameraProjection();
// First, over the cleared frame, as the design draws it; or `behind` the
// terrain, smoke and map already drawn, filling only the pixels they left,
// which spares a software rasteriser most of a screen of texturing.
void drawSky(bool behind = false);

// Whether a box of the world (lowest and highest x, y, z) lies wholly outside
// the view that the column-major matrix `clip` projects onto: what such a box
// holds cannot reach a pixel, so it need not be sent at all.
bool boxOutsideFrustum(const float (&clip)[16], const float (&low)[3], const float (&high)[3]);
// The same for the camera in the projection matrix now, when the model-view
// matrix is the identity.
bool boxOutsideView(const float (&low)[3], const float (&high)[3]);

} // namespace vxm
