#include "orders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "battle/state/battleState.h"
#include "battle/state/tally.h"
#include "battle/state/messageLine.h"
#include "battle/core/pathField.h"
#include "battle/state/soundDoor.h"
#include "battle/core/turnFlow.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/fixedMath.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"

namespace vxm {

namespace {

// The unit standing on a map cell, whoever owns it; nullptr for an empty
// cell, a cell off the map, or a cell naming no real unit.
Unit* unitOnCell(int x, int y)
{
    if (!onMap(x, y))
        return nullptr;
    const MapCell& cell = battle().grid[x][y];
    if (cell.unitSlot < 0 || cell.unitSlot >= slotsPerPlayer || cell.unitPlayer < 0 || cell.unitPlayer >= playerCount)
        return nullptr;
    return &unitAt(cell.unitPlayer, cell.unitSlot);
}

bool ownUnitOnCell(int x, int y) { return unitOnCell(x, y) && battle().grid[x][y].unitPlayer == battle().currentPlayer; }

// The current player's intact unit on the cell, as a slot; -1 when none.
int selectableSlot(int x, int y)
{
    if (!ownUnitOnCell(x, y) || unitOnCell(x, y)->destroyed)
        return -1;
    return battle().grid[x][y].unitSlot;
}

void placementClick(int cx, int cy)
{
    Unit* u = selectedRecord();
    // Only a unit still off the map is ever placed: a hotkey cannot bring a
    // placed unit back here to stand on two cells.
    if (!u || !u->present || u->placed || !onMap(cx, cy))
        return;
    const PlayerLook& start = playerLooks[battle().currentPlayer];
    if (std::fabs(cx - battle().mapWidth * start.startX) >= 16.0f || std::fabs(cy - battle().mapHeight * start.startY) >= 16.0f)
        return;
    MapCell& cell = battle().grid[cx][cy];
    if (terrainSpeed(cell.terrain) <= 0.0f || cell.unitSlot != -1)
        return;
    cell.unitSlot = battle().selectedUnit;
    cell.unitPlayer = battle().currentPlayer;
    u->x = cx;
    u->y = cy;
    u->placed = true;
    u->visible = true;
    u->identified = true;
    nextUnitToPlace();
}

void moveOrder(int cx, int cy)
{
    Unit* u = selectedRecord();
    if (!u || u->moving || !validHull(u->hullType))
        return;
    battle().moveTargetX = cx;
    battle().moveTargetY = cy;
    startMove(battle().selectedUnit);
    const char* engine = hullTypes[u->hullType].hover ? "HSS.wav" : "TSS.wav";
    playSoundAt(engine, u->x + 0.5f, 0.0f, u->y + 0.5f);
}

void movementClick(int cx, int cy, Modifiers held)
{
    if (held.ctrl) {
        moveOrder(cx, cy);
        return;
    }
    const Unit* u = selectedRecord();
    if (u && u->moving)
        return;
    battle().selectedUnit = selectableSlot(cx, cy);
    if (battle().selectedUnit >= 0)
        preparePathWindowFor(battle().selectedUnit);
    else
        releasePathWindow();
}

void attackClick(int cx, int cy, Modifiers held)
{
    if (!held.ctrl && !held.alt)
        battle().selectedUnit = selectableSlot(cx, cy);
    if (held.alt && selectedRecord()) {
        fireOrder(cx, cy);
        resupplyOrder(cx, cy);
    }
}

// The distance in cells and the firing direction in degrees, both through
// the 16.16 fixed-point routines the launch arithmetic is tuned to.
float fixedDistance(int dx, int dy)
{
    double squared = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    return static_cast<float>(fromFixed(fixedSqrt(toFixed(squared)))); // saturates above 32767
}

float fixedDirection(int dx, int dy)
{
    Fixed angle = fixedAtan2(intToFixed(std::clamp(dx, -32767, 32767)), intToFixed(std::clamp(dy, -32767, 32767)));
    return static_cast<float>(fromFixed(angle) / degreesToBinary);
}

} // namespace

Unit* selectedRecord()
{
    if (battle().selectedUnit < 0 || battle().selectedUnit >= slotsPerPlayer || battle().currentPlayer < 0 || battle().currentPlayer >= playerCount)
        return nullptr;
    return &unitAt(battle().currentPlayer, battle().selectedUnit);
}

void clickAt(int cx, int cy, Modifiers held)
{
    switch (battle().phase) {
    case PlacementPhase: placementClick(cx, cy); break;
    case MovementPhase: movementClick(cx, cy, held); break;
    case AttackPhase: attackClick(cx, cy, held); break;
    default: break;
    }
}

bool fireOrder(int cx, int cy)
{
    Unit* u = selectedRecord();
    if (!u || !validTurret(u->turretType) || !validHull(u->hullType) || u->shellSlot < 0 || u->shellSlot > 1)
        return false;
    int weapon = turretTypes[u->turretType].weaponIndex;
    int shell = u->shellType[u->shellSlot];
    // An empty shell slot cannot fire whatever rounds it claims to hold.
    if (weapon < 0 || weapon >= weaponTypeCount || !validShell(shell))
        return false;
    int barrels = weaponTypes[weapon].barrels;
    if (u->ammo[u->shellSlot] < barrels || u->hasActed)
        return false;

    int dx = cx - u->x;
    int dy = cy - u->y;
    float distance = fixedDistance(dx, dy);
    u->turretAngle = fixedDirection(dx, dy);
    // The turret stays turned even when the shot cannot go.
    if (!launchShot(u->x + 0.5f, hullTypes[u->hullType].turretMount.y, u->y + 0.5f, u->turretAngle, distance, weapon,
                    shell)) {
        postMessage("Out of range, Sir!");
        return false;
    }
    u->hasActed = true;
    u->ammo[u->shellSlot] -= barrels;
    tallyShot(barrels);
    updateVisibility();
    return true;
}

bool resupplyOrder(int cx, int cy)
{
    Unit* u = selectedRecord();
    if (!u || !isSupplyUnit(*u) || u->hasActed)
        return false;
    if (std::abs(cx - u->x) > 1 || std::abs(cy - u->y) > 1) {
        postMessage("Must be adjacent, Sir!");
        return false;
    }
    // Any unit of the player will do, wrecks included, but not the supplier:
    // its slots are its stocks, and filling them from themselves would make
    // its supplies endless.
    if (!ownUnitOnCell(cx, cy) || unitOnCell(cx, cy) == u) {
        postMessage("Bad Target, Sir!");
        return false;
    }
    Unit& t = *unitOnCell(cx, cy);
    u->hasActed = true;
    postMessage("Rearming and refueling, Sir!");

    int& fuelStock = u->ammo[1];
    float capacity = validHull(t.hullType) ? hullTypes[t.hullType].fuelCapacity : 0.0f;
    // A tank fuller than its hull holds gives nothing back to the stock.
    int need = std::max(0, static_cast<int>(capacity - t.fuel));
    if (need >= fuelStock) {
        need = fuelStock;
        postMessage("We used all our fuel stocks, Sir!");
    }
    t.fuel += static_cast<float>(need);
    fuelStock -= need;

    int& ammoStock = u->ammo[0];
    int short0 = t.ammoMax[0] - t.ammo[0];
    int short1 = t.ammoMax[1] - t.ammo[1];
    if (short0 + short1 < ammoStock) {
        ammoStock -= short0 + short1;
        t.ammo[0] = t.ammoMax[0];
        t.ammo[1] = t.ammoMax[1];
    } else {
        postMessage("We used all our ammo stocks, Sir!");
        int stock = ammoStock;
        int toSlot0 = std::min(stock / 2, short0);
        ammoStock = 0;
        t.ammo[0] += toSlot0;
        t.ammo[1] += stock - toSlot0;
    }
    return true;
}

void switchShell()
{
    Unit* u = selectedRecord();
    if (!u || u->shellSlot < 0 || u->shellSlot > 1)
        return;
    int other = 1 - u->shellSlot;
    // An empty slot has no shell to name and nothing to fire: stay put.
    if (!validShell(u->shellType[other]))
        return;
    u->shellSlot = other;
    postMessage(std::string("Switching to ") + shellTypes[u->shellType[other]].name + ", Sir!");
}

void storeHotkey(int digit)
{
    if (digit < 0 || digit >= hotkeyCount || battle().currentPlayer < 0 || battle().currentPlayer >= playerCount)
        return;
    battle().hotkeys[digit][battle().currentPlayer] = battle().selectedUnit;
}

void recallHotkey(int digit)
{
    if (digit < 0 || digit >= hotkeyCount || battle().currentPlayer < 0 || battle().currentPlayer >= playerCount)
        return;
    // In placement the selection is the unit to place; during a move it is
    // the unit driving, and changing it would strand that unit mid-step.
    const Unit* current = selectedRecord();
    if (battle().phase == PlacementPhase || (current && current->moving))
        return;
    int& entry = battle().hotkeys[digit][battle().currentPlayer];
    int slot = entry;
    const Unit* u = slot >= 0 && slot < slotsPerPlayer ? &unitAt(battle().currentPlayer, slot) : nullptr;
    if (!u || !u->present || !u->placed) {
        battle().selectedUnit = -1;
        releasePathWindow();
        return;
    }
    if (u->destroyed) {
        battle().selectedUnit = -1;
        entry = -1;
        releasePathWindow();
        return;
    }
    battle().selectedUnit = slot;
    preparePathWindowFor(slot);
}

} // namespace vxm
