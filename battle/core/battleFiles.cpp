/*
 * Builds a new battle's map and armies from files. loadMap finds the map through the data-path
 * search and decodes it whole. Only then does it copy the terrain into the bound battle's grid.
 * Armies load in two stages: buildArmy turns one file into units in a per-thread staging table,
 * and loadArmies copies the staged tables into the battle only after every player's file has been
 * built.
 */
#include "battleFiles.h"

#include <allegro.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "battle/state/battleState.h"
#include "dataFiles.h"
#include "log.h"
#include "battle/data/mapFile.h"

namespace vxm {

namespace {

// Supply stocks. Head Quarters holds the first value in both ammo slots. A supply truck holds
// ammunition in its first slot and fuel in its second.
constexpr int32_t headQuartersStock = 99999;
constexpr int32_t truckAmmoStock = 120;
constexpr int32_t truckFuelStock = 480;

// Copies at most maxNameLength bytes and zeroes the rest of the 64-byte buffer, so leftover bytes
// from an earlier name never survive.
void copyName(char (&to)[64], std::string_view from)
{
    std::size_t n = std::min(from.size(), maxNameLength);
    std::memcpy(to, from.data(), n);
    std::memset(to + n, 0, sizeof to - n);
}

// Gives each of the six hull and turret faces a condition of 1.0 and its type's armour value, and
// sets both structures to full strength.
void setArmour(Unit& u)
{
    for (int i = 0; i < 6; ++i) {
        u.hullArmour[i] = {1.0f, hullTypes[u.hullType].armour[i]};
        u.turretArmour[i] = {1.0f, turretTypes[u.turretType].armour[i]};
    }
    u.hullSdc = u.turretSdc = 1.0f;
}

// Slot 0 of every army is a refuel-turret unit with no shells and no fuel set. Its stocks are also
// its maxima.
Unit headQuarters()
{
    Unit u{};
    u.hullType = headQuartersHull;
    u.turretType = refuelTurret;
    u.present = true;
    u.shellType[0] = u.shellType[1] = -1;
    u.ammo[0] = u.ammo[1] = u.ammoMax[0] = u.ammoMax[1] = headQuartersStock;
    copyName(u.name, "Head Quarters");
    setArmour(u);
    return u;
}

Unit unitOfType(const ArmyUnitType& t)
{
    Unit u{};
    copyName(u.name, t.name);
    u.hullType = t.hull;
    u.turretType = t.turret;
    u.shellType[0] = t.shell1;
    u.shellType[1] = t.shell2;
    u.ammo[0] = t.ammo1;
    u.ammo[1] = t.ammo2;
    u.present = true;
    u.fuel = hullTypes[t.hull].fuelCapacity;
    // A hull that takes no turret (capacity -1) becomes a supply truck whatever the file named. It
    // gets the refuel turret, and ammunition and fuel stocks replace the file's shells.
    if (hullTypes[t.hull].turretCapacity == -1) {
        u.turretType = refuelTurret;
        u.ammo[0] = truckAmmoStock;
        u.ammo[1] = truckFuelStock;
        u.shellType[0] = u.shellType[1] = -1;
    }
    setArmour(u);
    // Maxima are taken after the truck override, so every unit, truck or not, starts with full
    // stocks.
    u.ammoMax[0] = u.ammo[0];
    u.ammoMax[1] = u.ammo[1];
    return u;
}

// Units staged per player until every army file has passed its checks; one
// set a thread, since the server's workers may load armies at once.
thread_local std::array<std::array<Unit, slotsPerPlayer>, playerCount> staged;
thread_local std::array<Text, playerCount> stagedNames;

} // namespace

bool loadMap(const std::string& name)
{
    Text path = lookupDataPath("maps/" + fileNamePart(name));
    Bytes bytes;
    std::string error;
    if (!exists(path.c_str())) {
        logWrite("Map not found\n");
        return false;
    }
    if (!readWholeFile(path.c_str(), bytes, error, maxMapFileSize)) {
        logWrite("map file " + error + "\n");
        return false;
    }
    MapData map;
    if (!decodeMap(bytes, path.str(), ShortMap::KeepGrass, map, error)) {
        logWrite(error + "\n");
        return false;
    }
    battle().mapWidth = map.width;
    battle().mapHeight = map.height;
    // Only width × height cells are written; grid cells outside the map keep whatever terrain they
    // held.
    for (int x = 0; x < map.width; ++x)
        for (int y = 0; y < map.height; ++y)
            battle().grid[x][y].terrain = map.at(x, y);
    logWrite("Map Loaded\n");
    return true;
}

bool buildArmy(int player, const std::string& path, std::string& error)
{
    ArmyFile army;
    if (!readArmyFile(path, army, error))
        return false;
    error = fieldingFault(army, path);
    if (!error.empty())
        return false;
    auto& slots = staged[player];
    // Cleared first, so the slots past the last unit hold no units left from an earlier build on
    // this thread.
    std::fill(slots.begin(), slots.end(), Unit{});
    slots[0] = headQuarters();
    int next = 1;
    for (const ArmyUnitType& t : army.types) {
        if (t.unitCount == 0)
            continue; // takes no slot, and may name parts no unit could have
        Unit u = unitOfType(t);
        for (int i = 0; i < t.unitCount; ++i)
            slots[next++] = u;
    }
    stagedNames[player] = std::string_view(army.name).substr(0, maxNameLength);
    return true;
}

bool loadArmies(const std::array<Text, playerCount>& files)
{
    logWrite("Loading Armies...");
    // Every file is built before any is fielded. For example, if player 1's file is refused,
    // player 0's staged units are never copied and the battle's armies stay as they were.
    for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p) {
        logWrite(files[p].str() + "...");
        std::string error;
        if (!buildArmy(p, files[p].str(), error)) {
            logWrite("\n" + error + "\n");
            return false;
        }
    }
    for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p) {
        for (int s = 0; s < slotsPerPlayer; ++s)
            unitAt(p, s) = staged[p][s];
        battle().armyNames[p] = stagedNames[p];
    }
    logWrite("Complete\n");
    return true;
}

} // namespace vxm
