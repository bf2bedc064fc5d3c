// Overlays on the ground and picking: the cell cursor (where the pointer is
// turned into a map cell for every click order), the selection box, the sight
// arcs, the movement path preview and the placement zone.
#pragma once

#include <cstdint>
#include <vector>

namespace vxm {

struct CameraView {
    float x, height, z, yaw, pitch; // as the main loop keeps them
};

struct GroundPick {
    bool hit = false; // false when the ray does not point down
    float x = 0, z = 0;         // world point on the ground
    int32_t cellX = 0, cellY = 0; // the map cell, clamped to the map
};

// The ground point under the pointer (pointer in -1..1 of the view, y up).
GroundPick pickGround(const CameraView& eye, float pointerX, float pointerY, int32_t mapW, int32_t mapH);

struct CellXY {
    int32_t x, y;
    bool operator==(const CellXY&) const = default;
};

// The cells the path preview highlights for the unit on (ux, uy) moving to
// (targetX, targetY) with `budget` cost units left, from the current path
// window; empty when nothing is to be shown.
std::vector<CellXY> pathPreviewCells(int32_t ux, int32_t uy, int32_t targetX, int32_t targetY, int32_t budget);

struct ZoneRect {
    float x0, z0, x1, z1; // world coordinates
};
// The placement zone of a player, cut at the map edges.
ZoneRect placementZone(int player, int32_t mapW, int32_t mapH);

// Picks the cell under the pointer and draws the cell cursor; a ray that
// misses the ground keeps the last cell. The window's input adapter hands the
// cell to the rules inside the next tick's input: the view itself writes
// nothing the rules read.
void pickCell();
struct PickedCell {
    int32_t x = 0, y = 0;
};
PickedCell pickedCell();
void drawSelectionBox(int32_t cellX, int32_t cellY);
void drawSightArcs(int slot);
void drawPathPreview(int32_t targetX, int32_t targetY, int32_t budget);
void drawPlacementZone();

// What is left of the selected unit's allowance for the preview.
int32_t previewBudget(int slot);

// The overlays' flicker back to the colours it starts with, so that two
// frames drawn from the same state can be compared pixel by pixel.
void restartFlicker();

} // namespace vxm
