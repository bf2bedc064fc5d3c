/*
 * Draws units, their shadows and projectiles for the cells of the drawn window.
 * forEachUnitInWindow walks every cell from drawn.x0 to x1 and drawn.y0 to y1, both ends included,
 * and passes each sound occupant to a visitor with its owner and cell centre in world coordinates.
 * Both unit passes go through it, so their catalogue lookups only see checked hull and turret
 * indices. turretOffset places each turret on its hull's mount.
 */
#include "units.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <cmath>
#include <numbers>

#include "assets.h"
#include "battle/state/battleState.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/projectiles.h"
#include "scene.h"
#include "frame.h"

namespace vxm {

namespace {

// Contact markers turn this much per count of the view's frame counter, so after 45 counts one has
// made a half turn (45 × 4 = 180).
constexpr float contactSpinPerTick = 4.0f; // degrees
constexpr float machineGunScale = 0.1f;

// Heading counts quarter turns: heading 1 gives 90 degrees and heading 3 gives 270.
float hullYaw(const Unit& u) { return static_cast<float>(u.heading) * 90.0f; }

float turretYaw(const Unit& u)
{
    // The turret keeps turning with the frame counter at its type's spin rate; with spinRate 2 and
    // frameCounter 30 it stands 60 degrees past turretAngle.
    return u.turretAngle + static_cast<float>(windowView().frameCounter) * turretTypes[u.turretType].spinRate;
}

// The unit standing on cell (x, y), if the cell names a sound one.
const Unit* occupant(int x, int y)
{
    const MapCell& cell = battle().grid[x][y];
    // Slot and player are checked before unitAt, and hull and turret types before they index the
    // catalogues, so a bad cell yields no unit rather than an out-of-range read.
    if (cell.unitSlot < 0 || cell.unitSlot >= slotsPerPlayer || cell.unitPlayer < 0 || cell.unitPlayer >= playerCount)
        return nullptr;
    const Unit& u = unitAt(cell.unitPlayer, cell.unitSlot);
    if (!validHull(u.hullType) || !validTurret(u.turretType))
        return nullptr;
    return &u;
}

template <typename Visit>
void forEachUnitInWindow(Visit visit)
{
    for (int x = drawn.x0; x <= drawn.x1; ++x) {
        for (int y = drawn.y0; y <= drawn.y1; ++y) {
            if (const Unit* u = occupant(x, y)) {
                // Half a cell is added so the model stands at the cell's centre, not its corner.
                const float cx = cellWorldX(x, battle().mapWidth) + 0.5f, cz = cellWorldZ(y, battle().mapHeight) + 0.5f;
                visit(*u, battle().grid[x][y].unitPlayer, cx, cz);
            }
        }
    }
}

} // namespace

Vec3 turretOffset(const Unit& u)
{
    // An invalid hull gives a zero offset, which puts the turret at the cell centre.
    if (!validHull(u.hullType))
        return {};
    const Vec3f& m = hullTypes[u.hullType].turretMount;
    // For heading 1 (a = 90°), a mount one unit forward and none to the side lands at (1, up, 0),
    // so forward maps onto x.
    const float a = hullYaw(u) * std::numbers::pi_v<float> / 180.0f;
    const float side = m.x, up = m.y, forward = m.z + u.stepProgress;
    // The same turn about the vertical axis that the hull model gets.
    return {side * std::cos(a) + forward * std::sin(a), up, -side * std::sin(a) + forward * std::cos(a)};
}

void drawUnitShadows()
{
    if (!windowView().showShadows)
        return;
    forEachUnitInWindow([](const Unit& u, int, float cx, float cz) {
        if (!shownVisible(u))
            return;
        Model* hull = hullTypes[u.hullType].model;
        Model* turret = turretTypes[u.turretType].model;
        if (hull)
            hull->drawShadow(cx, cz, hullYaw(u), u.stepProgress);
        Vec3 t = turretOffset(u);
        // drawShadow takes no height, so only the offset's x and z are used.
        if (turret)
            turret->drawShadow(cx + t.x(), cz + t.z(), turretYaw(u), 0.0f);
    });
}

void drawUnits()
{
    beginModelBatch();
    forEachUnitInWindow([](const Unit& u, int owner, float cx, float cz) {
        Model* hull = hullTypes[u.hullType].model;
        Model* turret = turretTypes[u.turretType].model;
        // Wrecks are tested before visibility, so they are drawn even where the unit is not shown
        // visible, with wreckCamo in place of the owner.
        if (u.destroyed) {
            // Wrecks stay on the map for everyone.
            if (hull)
                hull->draw(cx, 0.0f, cz, 0.0f, hullYaw(u), 0.0f, u.stepProgress, wreckCamo);
            return;
        }
        if (!shownVisible(u))
            return;
        // A unit that is seen but not identified is drawn only as the turning contact model, with
        // no hull or turret.
        if (!shownIdentified(u)) {
            if (contactModel)
                contactModel->draw(cx, 0.0f, cz, 0.0f, static_cast<float>(windowView().frameCounter) * contactSpinPerTick, 0.0f,
                                   u.stepProgress, owner);
            return;
        }
        if (hull)
            hull->draw(cx, 0.0f, cz, 0.0f, hullYaw(u), 0.0f, u.stepProgress, owner);
        Vec3 t = turretOffset(u);
        if (turret)
            turret->draw(cx + t.x(), t.y(), cz + t.z(), 0.0f, turretYaw(u), 0.0f, 0.0f, owner);
    });
    endModelBatch();
}

void drawProjectiles()
{
    // The halves are taken in integers before the cast, so a map 65 cells wide gives 32, not 32.5.
    const float hw = static_cast<float>(battle().mapWidth / 2), hh = static_cast<float>(battle().mapHeight / 2);
    for (const Projectile& p : projectiles()) {
        if (!validShell(p.shell) || !shownProjectile(p.x, p.y))
            continue;
        const ShellType& shell = shellTypes[p.shell];
        if (!shell.model)
            continue;
        float scale = p.burstScale;
        // Machine-gun shells are cut to a tenth, so one at burst scale 1 is drawn at 0.1.
        if (shell.ammoClass.machineGun)
            scale *= machineGunScale;
        const float x = p.x - hw, y = p.height, z = p.y - hh;
        shell.model->drawScaled(x, y, z, 0.0f, 0.0f, 0.0f, scale);
        // A shell grown past scale 1, such as a burst at scale 3, casts no shadow.
        if (windowView().showShadows && p.burstScale <= 1.0f)
            shell.model->drawShadow(x, z, 0.0f, 0.0f);
    }
}

} // namespace vxm
