/*
 * Draws the battle view's overlays in immediate-mode GL: the ground cell under the pointer, the
 * selected unit's box, its sight arcs, a path preview and the player's placement zone. pickGround
 * casts the pointer as a ray from the camera onto the ground plane at height zero; pickCell
 * outlines the cell it hits and keeps it for pickedCell. pathPreviewCells walks downhill through
 * the path window from the unit towards the target until the budget runs out. Each draw function
 * brackets its GL work in allegro_gl_begin and allegro_gl_end and switches lighting and texturing
 * back on before it ends.
 */
#include "overlays.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

#include "assets.h"
#include "battle/state/battleState.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/core/pathField.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/fixedMath.h"
#include "scene.h"

namespace vxm {

namespace {

// Half the side of the placement square, so an unclamped zone spans 32 cells.
constexpr float placementReach = 16.0f; // cells from the start point
// A neighbour whose path value is not below this is never stepped onto by the preview walk.
constexpr float unreachable = 10000.0f;
constexpr float hopeless = 9800.0f;     // the unit's own cell beyond this: no way out
constexpr float arcStep = 8.0f;         // binary degrees between arc points
// 32 points at 8 binary degrees each make 256, one full turn, so the loop closes the circle.
constexpr int circlePoints = 32;

// One colour channel of the flickering overlays, drawn anew each frame. The
// view has its own generator: the rules' dice must not depend on how many
// frames were drawn.
std::minstd_rand viewDice(1);
// Gives 0.00 to 0.99 in steps of 0.01.
float flicker() { return static_cast<float>(viewDice() % 100) / 100.0f; }

// Binary degrees as radians, the way the view turns are fed to the picking.
float binaryToRadians(float binary) { return binary * 2.0f * std::numbers::pi_v<float> / 256.0f; }

// Floors the world coordinate and shifts it by half, so world 0 lands on cell half; with half 32
// and size 64, -3.4 floors to -4 and gives cell 28. The clamp to ±1e6 keeps the cast to int in
// range, and a size of 0 still clamps to cell 0.
int32_t cellOf(float world, int32_t half, int32_t size)
{
    float cell = std::floor(std::clamp(world, -1.0e6f, 1.0e6f));
    int32_t c = static_cast<int32_t>(cell) + half;
    return std::clamp(c, 0, std::max(size - 1, 0));
}

// Depth testing is off so the overlay at height zero is not hidden by the ground; GL_ONE blending
// adds the overlay's colour to what is already drawn.
void groundOverlayOn()
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

// Leaves blending off and the colour white whatever was set before, so later draws are not tinted.
void groundOverlayOff()
{
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor3f(1.0f, 1.0f, 1.0f);
}

// A point of an arc at binary angle a, radius r: angle 0 is forward (+Z),
// growing towards +X, in the battle's own fixed-point trigonometry.
void arcPoint(float a, float r)
{
    Fixed angle = toFixed(a), radius = toFixed(r);
    glVertex3f(static_cast<float>(fromFixed(fixedMul(fixedSin(angle), radius))), 0.0f,
               static_cast<float>(fromFixed(fixedMul(fixedCos(angle), radius))));
}

// Outlines a wedge from the origin; centre and halfWidth are in degrees. The loop stops short of
// the far edge and the extra point lands on it exactly, even when the width is not a multiple of
// arcStep.
void drawSector(float radius, float centre, float halfWidth)
{
    glShadeModel(GL_FLAT);
    glBegin(GL_LINE_LOOP);
    glVertex3f(0.0f, 0.0f, 0.0f);
    const float last = (centre + halfWidth) * static_cast<float>(degreesToBinary);
    for (float a = (centre - halfWidth) * static_cast<float>(degreesToBinary); a < last; a += arcStep)
        arcPoint(a, radius);
    arcPoint(last, radius);
    glEnd();
    glShadeModel(GL_SMOOTH);
}

// A closed loop of circlePoints points around the origin, at height zero.
void drawCircle(float radius)
{
    glShadeModel(GL_FLAT);
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < circlePoints; ++k)
        arcPoint(static_cast<float>(k) * arcStep, radius);
    glEnd();
    glShadeModel(GL_SMOOTH);
}

// The unit square of a cell at height zero in world coordinates; it must be called between glBegin
// and glEnd.
void groundCellCorners(int32_t x, int32_t y)
{
    const float x0 = cellWorldX(x, battle().mapWidth), z0 = cellWorldZ(y, battle().mapHeight);
    glVertex3f(x0, 0.0f, z0 + 1.0f);
    glVertex3f(x0 + 1.0f, 0.0f, z0 + 1.0f);
    glVertex3f(x0 + 1.0f, 0.0f, z0);
    glVertex3f(x0, 0.0f, z0);
}

// Resets the modelview so the corners are taken as world coordinates; the caller must already be
// inside allegro_gl_begin.
void highlightCell(int32_t x, int32_t y)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    groundOverlayOn();
    glColor4f(pathColour.red, pathColour.green, pathColour.blue, 0.5f);
    glBegin(GL_QUADS);
    groundCellCorners(x, y);
    glEnd();
    groundOverlayOff();
}

} // namespace

// Reseeds the view's generator so the flicker sequence starts over.
void restartFlicker() { viewDice.seed(1); }

GroundPick pickGround(const CameraView& eye, float pointerX, float pointerY, int32_t mapW, int32_t mapH)
{
    GroundPick pick;
    // The eye-space ray through the pointer on the near plane, turned back
    // into the world: undo the pitch, then the yaw. The angles go through the
    // same degree-to-binary factor as every other turn of the battle.
    const float p = binaryToRadians(eye.pitch * static_cast<float>(degreesToBinary));
    const float w = binaryToRadians(eye.yaw * static_cast<float>(degreesToBinary));
    // The pointer is scaled by 0.5 across and 0.375 up, a 4:3 ratio, and the eye-space ray points
    // down -z.
    const float ex = 0.5f * pointerX, ey = 0.375f * pointerY, ez = -1.0f;
    const float px = ex;
    const float py = std::cos(p) * ey + std::sin(p) * ez;
    const float pz = -std::sin(p) * ey + std::cos(p) * ez;
    const float rx = std::cos(w) * px - std::sin(w) * pz;
    const float ry = py;
    const float rz = std::sin(w) * px + std::cos(w) * pz;
    // Only a downward ray meets the ground; a level, upward or NaN ray leaves hit false.
    if (!(ry < 0.0f))
        return pick;
    pick.hit = true;
    // The ray meets height zero after -height/ry of its length; with height 10, rx 1 and ry -2 the
    // hit lies 5 units along +x from the eye.
    pick.x = rx == 0.0f ? eye.x : eye.x - eye.height * rx / ry;
    pick.z = rz == 0.0f ? eye.z : eye.z - eye.height * rz / ry;
    pick.cellX = cellOf(pick.x, mapW / 2, mapW);
    pick.cellY = cellOf(pick.z, mapH / 2, mapH);
    return pick;
}

// i and j are offsets from the unit inside the path window. The result is empty when there is no
// window, the target is off the map, impassable or outside the window, or the unit's own cell is
// hopeless.
std::vector<CellXY> pathPreviewCells(int32_t ux, int32_t uy, int32_t targetX, int32_t targetY, int32_t budget)
{
    std::vector<CellXY> cells;
    const int32_t n = battle().pathRadius;
    if (!hasPathWindow() || !onMap(targetX, targetY) || terrainSpeed(battle().grid[targetX][targetY].terrain) == 0.0f)
        return cells;
    if (std::abs(targetX - ux) > n || std::abs(targetY - uy) > n || pathValue(0, 0) > hopeless)
        return cells;
    const int32_t ti = targetX - ux, tj = targetY - uy;
    int32_t i = 0, j = 0;
    float used = 0.0f;
    const float allowance = static_cast<float>(budget);
    // With budget 0 the loop is skipped and only the unit's own cell is returned; a negative
    // budget returns nothing.
    if (budget > 0) {
        for (;;) {
            if (i == ti && j == tj)
                break;
            // Each cell is recorded before the step away from it; reaching the target ends the
            // loop and the target is added after it.
            cells.push_back({ux + i, uy + j});
            // Downhill; on equal values the earlier neighbour wins.
            static constexpr int di[4] = {0, -1, 0, 1};
            static constexpr int dj[4] = {-1, 0, 1, 0};
            const float here = pathValue(i, j);
            int best = -1;
            float bestValue = 0.0f;
            for (int k = 0; k < 4; ++k) {
                const int ni = i + di[k], nj = j + dj[k];
                if (std::abs(ni) > n || std::abs(nj) > n)
                    continue;
                const float v = pathValue(ni, nj);
                if (v < here && v < unreachable && (best < 0 || v < bestValue)) {
                    best = k;
                    bestValue = v;
                }
            }
            // No lower neighbour: the walk ends at a local minimum and that cell is the last one.
            if (best < 0)
                break;
            // Each step costs the drop in path value. With allowance 4, steps costing 3 and 2 give
            // 5, so the walk stops and the cell reached is left out; a total of exactly 4 keeps
            // it.
            used += here - bestValue;
            i += di[best];
            j += dj[best];
            if (used >= allowance)
                break;
        }
    }
    if (used <= allowance)
        cells.push_back({ux + i, uy + j});
    return cells;
}

// A square around the player's start, given as fractions of the map, clamped to the map and
// shifted to world coordinates; on a 64-wide map with startX 0.25, cells 0..32 become world
// -32..0.
ZoneRect placementZone(int player, int32_t mapW, int32_t mapH)
{
    const PlayerLook& look = playerLooks[std::clamp(player, 0, playerCount - 1)];
    const float w = static_cast<float>(mapW), h = static_cast<float>(mapH);
    float a0 = w * look.startX - placementReach, b0 = h * look.startY - placementReach;
    float a1 = a0 + 2.0f * placementReach, b1 = b0 + 2.0f * placementReach;
    a0 = std::clamp(a0, 0.0f, w);
    a1 = std::clamp(a1, 0.0f, w);
    b0 = std::clamp(b0, 0.0f, h);
    b1 = std::clamp(b1, 0.0f, h);
    const float hw = static_cast<float>(mapW / 2), hh = static_cast<float>(mapH / 2);
    return {a0 - hw, b0 - hh, a1 - hw, b1 - hh};
}

int32_t previewBudget(int /*slot*/)
{
    // The window of a tracked or wheeled hull reaches twice its allowance.
    return battle().pathHover ? battle().pathRadius : battle().pathRadius / 2;
}

namespace {
// Written only by pickCell, after a hit on a non-empty map.
PickedCell picked; // the view's own: kept while the ray misses the ground
} // namespace

// Casts from the view's pick point; on a miss, or with no map, nothing is drawn and the previous
// cell stays picked.
void pickCell()
{
    const View& view = windowView();
    GroundPick pick = pickGround({view.camera.x, view.camera.height, view.camera.z, view.camera.yaw, view.camera.pitch},
                                 view.pickX, view.pickY, battle().mapWidth, battle().mapHeight);
    if (!pick.hit || battle().mapWidth <= 0 || battle().mapHeight <= 0)
        return;
    allegro_gl_begin();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    groundOverlayOn();
    glColor4f(1.0f, flicker(), 0.0f, 0.5f);
    glBegin(GL_LINE_LOOP);
    groundCellCorners(pick.cellX, pick.cellY);
    glEnd();
    groundOverlayOff();
    allegro_gl_end();
    picked = {pick.cellX, pick.cellY};
}

PickedCell pickedCell() { return picked; }

// The hull's model bounds are placed at the centre of the given cell, turned by the heading in
// quarter turns and moved stepProgress along the turned forward axis. The line loop walks both end
// faces and the lines add the three edges it leaves out.
void drawSelectionBox(int32_t cellX, int32_t cellY)
{
    if (battle().selectedUnit < 0 || battle().selectedUnit >= slotsPerPlayer)
        return;
    const Unit& u = unitAt(battle().currentPlayer, battle().selectedUnit);
    if (!validHull(u.hullType))
        return;
    const HullType& hull = hullTypes[u.hullType];
    const float x0 = hull.modelMin.x, y0 = hull.modelMin.y, z0 = hull.modelMin.z;
    const float x1 = hull.modelMax.x, y1 = hull.modelMax.y, z1 = hull.modelMax.z;
    allegro_gl_begin();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(cellWorldX(cellX, battle().mapWidth) + 0.5f, 0.0f, cellWorldZ(cellY, battle().mapHeight) + 0.5f);
    glRotatef(static_cast<float>(u.heading) * 90.0f, 0.0f, 1.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, u.stepProgress);
    // Blue: the unit has fired or resupplied this turn; yellow to white: it may.
    if (u.hasActed)
        glColor3f(0.0f, 0.0f, flicker());
    else
        glColor3f(1.0f, 1.0f, flicker());
    glBegin(GL_LINE_LOOP);
    glVertex3f(x0, y0, z0); glVertex3f(x0, y0, z1); glVertex3f(x0, y1, z1); glVertex3f(x0, y1, z0);
    glVertex3f(x0, y0, z0); glVertex3f(x1, y0, z0); glVertex3f(x1, y0, z1); glVertex3f(x1, y1, z1);
    glVertex3f(x1, y1, z0); glVertex3f(x1, y0, z0);
    glEnd();
    glBegin(GL_LINES);
    glVertex3f(x0, y0, z1); glVertex3f(x1, y0, z1);
    glVertex3f(x0, y1, z1); glVertex3f(x1, y1, z1);
    glVertex3f(x0, y1, z0); glVertex3f(x1, y1, z0);
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    allegro_gl_end();
}

// Yellow: the hull's sector at hull top. White: the turret's at turret top, turned by turretAngle.
// Blue: the close-sight circle. Red: a 60-degree-half-width sector at the turret's sight range for
// turrets with a sensor range.
void drawSightArcs(int slot)
{
    if (slot < 0 || slot >= slotsPerPlayer)
        return;
    const Unit& u = unitAt(battle().currentPlayer, slot);
    if (!validHull(u.hullType) || !validTurret(u.turretType))
        return;
    const HullType& h = hullTypes[u.hullType];
    const TurretType& t = turretTypes[u.turretType];
    const float hy = h.modelMax.y;
    const float ty = t.modelMax.y + h.turretMount.y;
    const float cx = cellWorldX(u.x, battle().mapWidth) + 0.5f, cz = cellWorldZ(u.y, battle().mapHeight) + 0.5f;
    auto place = [&](float height, float turn) {
        glLoadIdentity();
        glTranslatef(cx, height, cz);
        glRotatef(turn, 0.0f, 1.0f, 0.0f);
    };
    allegro_gl_begin();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);

    glColor3f(1.0f, 1.0f, 0.0f);
    place(hy, static_cast<float>(u.heading) * 90.0f);
    drawSector(static_cast<float>(h.sightRange), 0.0f, h.sightHalfAngle);

    glColor3f(1.0f, 1.0f, 1.0f);
    place(ty, u.turretAngle);
    if (t.spinRate > 0.0f) {
        // The sensor's narrow beam sweeps side to side; shown only near the axis.
        const int sweep = static_cast<int>(static_cast<float>(windowView().frameCounter) * t.spinRate);
        // Keeps c in -90..89 even for a negative sweep: a sweep of 200 gives 20, then -70.
        const int c = ((sweep % 180) + 180) % 180 - 90;
        // With a half angle of 10 the beam shows only while |c| is at most 50, so its edge stays
        // within 60 degrees of the axis.
        if (static_cast<float>(std::abs(c)) <= 60.0f - t.sightHalfAngle)
            drawSector(static_cast<float>(t.sightRange), static_cast<float>(c), t.sightHalfAngle);
    } else {
        drawSector(static_cast<float>(t.sightRange), 0.0f, t.sightHalfAngle);
    }

    glColor3f(0.0f, 0.0f, 1.0f);
    place(hy, 0.0f);
    drawCircle(static_cast<float>(h.closeSightRange));

    if (t.sensorRange > 0.0f) {
        glColor3f(1.0f, 0.0f, 0.0f);
        place(ty, u.turretAngle);
        drawSector(static_cast<float>(t.sightRange), 0.0f, 60.0f);
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    allegro_gl_end();
}

// The walk starts from the centre of the path window.
void drawPathPreview(int32_t targetX, int32_t targetY, int32_t budget)
{
    if (!hasPathWindow())
        return;
    allegro_gl_begin();
    for (const CellXY& c : pathPreviewCells(battle().pathCentreX, battle().pathCentreY, targetX, targetY, budget))
        highlightCell(c.x, c.y);
    allegro_gl_end();
}

void drawPlacementZone()
{
    const ZoneRect r = placementZone(battle().currentPlayer, battle().mapWidth, battle().mapHeight);
    allegro_gl_begin();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    groundOverlayOn();
    glColor4f(1.0f, flicker(), 0.0f, 0.5f);
    glBegin(GL_LINE_LOOP);
    glVertex3f(r.x0, 0.0f, r.z0);
    glVertex3f(r.x1, 0.0f, r.z0);
    glVertex3f(r.x1, 0.0f, r.z1);
    glVertex3f(r.x0, 0.0f, r.z1);
    glEnd();
    groundOverlayOff();
    allegro_gl_end();
}

} // namespace vxm
