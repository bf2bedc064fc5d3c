#include "sampleData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "battle/data/catalogue.h"

namespace vxm::assets {

namespace {

constexpr double pi = 3.14159265358979323846;

// Start points as fractions of the map size, in player order.
constexpr double startFractions[8][2] = {
    {0.5, 0.925}, {0.5, 0.075}, {0.925, 0.5}, {0.075, 0.5},
    {0.075, 0.075}, {0.925, 0.075}, {0.925, 0.925}, {0.075, 0.925},
};

// A small generator of our own: the standard distributions differ between
// library versions, and the maps must come out the same everywhere.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); } // inclusive
    double unit() { return double(next() % 1000000u) / 1000000.0; }

private:
    uint32_t state_;
};

class Painter {
public:
    explicit Painter(MapData& map) : map_(map) {}

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < map_.width && y < map_.height; }
    int32_t get(int x, int y) const { return inside(x, y) ? map_.at(x, y) : -1; }
    void set(int x, int y, int32_t t)
    {
        if (inside(x, y))
            map_.at(x, y) = t;
    }
    void rect(int x0, int y0, int x1, int y1, int32_t t) // inclusive corners
    {
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
                set(x, y, t);
    }
    void outline(int x0, int y0, int x1, int y1, int32_t t)
    {
        rect(x0, y0, x1, y0, t);
        rect(x0, y1, x1, y1, t);
        rect(x0, y0, x0, y1, t);
        rect(x1, y0, x1, y1, t);
    }
    void ellipse(double cx, double cy, double rx, double ry, int32_t t)
    {
        for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x)
            for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y) {
                double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0)
                    set(x, y, t);
            }
    }
    // Replaces one terrain by another inside a rectangle (roads over water
    // become bridges this way).
    void replace(int x0, int y0, int x1, int y1, int32_t from, int32_t to)
    {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                if (get(x, y) == from)
                    set(x, y, to);
    }
    // A road that turns into a bridge where it crosses water.
    void road(int x0, int y0, int x1, int y1)
    {
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
                int32_t here = get(x, y);
                if (here == Water || here == Bridge)
                    set(x, y, Bridge);
                else if (here >= 0)
                    set(x, y, Road);
            }
    }
    // A river running west to east whose centre row follows centre(x).
    template <class F> void riverAcross(F centre, int width)
    {
        for (int x = 0; x < map_.width; ++x) {
            int top = int(std::lround(centre(x) - width / 2.0));
            for (int y = top; y < top + width; ++y)
                set(x, y, Water);
        }
    }
    bool clearOf(int x0, int y0, int x1, int y1) const // all grass
    {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                if (get(x, y) != Grass)
                    return false;
        return true;
    }

private:
    MapData& map_;
};

bool nearStart(const MapData& map, int x, int y, int radius)
{
    for (int p = 0; p < 8; ++p) {
        Cell s = startCell(p, map.width, map.height);
        if (std::abs(s.x - x) <= radius && std::abs(s.y - y) <= radius)
            return true;
    }
    return false;
}

// A house-sized ruin: a wall outline with a doorway and a broken corner.
void ruin(Painter& paint, Random& rnd, int x, int y, int w, int h)
{
    paint.outline(x, y, x + w - 1, y + h - 1, Wall);
    switch (rnd.range(0, 3)) { // doorway
    case 0: paint.rect(x + w / 2, y, x + w / 2 + 1, y, Grass); break;
    case 1: paint.rect(x + w / 2, y + h - 1, x + w / 2 + 1, y + h - 1, Grass); break;
    case 2: paint.rect(x, y + h / 2, x, y + h / 2 + 1, Grass); break;
    default: paint.rect(x + w - 1, y + h / 2, x + w - 1, y + h / 2 + 1, Grass); break;
    }
    int cx = rnd.range(0, 1) ? x : x + w - 1, cy = rnd.range(0, 1) ? y : y + h - 1;
    paint.set(cx, cy, Grass); // shell damage
}

MapData skirmish()
{
    MapData map(64, 64);
    Painter paint(map);
    Random rnd(0x5eed64);
    // A crossroads, a brook with three crossings, a farm pond and four
    // ruined farmsteads to fight over. Hover units ford the brook anywhere.
    paint.riverAcross([](int x) { return 20.0 + 2.0 * std::sin(x * 0.2) + 1.0 * std::sin(x * 0.53); }, 2);
    paint.road(31, 0, 32, 63);
    paint.road(0, 31, 63, 32);
    paint.replace(11, 14, 12, 26, Water, Bridge);
    paint.replace(51, 14, 52, 26, Water, Bridge);
    paint.ellipse(42.5, 42.5, 4.5, 3.0, Water);
    paint.ellipse(17.0, 47.0, 2.5, 2.0, Water);
    ruin(paint, rnd, 13, 38, 7, 6);
    ruin(paint, rnd, 41, 6, 6, 6);
    ruin(paint, rnd, 12, 12, 5, 5);
    ruin(paint, rnd, 47, 46, 5, 5);
    // Hedges along the fields, broken so that nothing is walled in.
    paint.rect(24, 50, 29, 50, Wall);
    paint.rect(35, 13, 40, 13, Wall);
    paint.rect(50, 25, 50, 29, Wall);
    paint.rect(13, 35, 13, 29, Wall);
    paint.rect(35, 36, 37, 36, Wall);
    paint.rect(26, 27, 28, 27, Wall);
    return map;
}

MapData riverCrossing()
{
    MapData map(128, 64);
    Painter paint(map);
    Random rnd(0xc0ffee);
    // The river bows south in the middle so that the east and west start
    // points stay dry; three bridges carry the roads over.
    auto centre = [](int x) { return 32.0 + 10.0 * std::cos(2.0 * pi * (x + 0.5) / 128.0) + 1.5 * std::sin(x * 0.31); };
    paint.riverAcross(centre, 5);
    paint.road(63, 0, 64, 63);
    paint.road(20, 30, 21, 50);
    paint.road(107, 30, 108, 50);
    paint.road(20, 52, 108, 53);  // the far bank's road joins the side bridges
    paint.road(64, 8, 120, 9);
    paint.road(8, 14, 63, 15);
    // Farms on both banks.
    ruin(paint, rnd, 40, 4, 7, 6);
    ruin(paint, rnd, 84, 12, 6, 6);
    ruin(paint, rnd, 36, 55, 6, 6);
    ruin(paint, rnd, 86, 56, 7, 5);
    // Low walls on the near bank where a defender can wait for the crossing.
    paint.rect(56, 32, 60, 32, Wall);
    paint.rect(67, 32, 71, 32, Wall);
    paint.rect(14, 30, 17, 30, Wall);
    paint.rect(110, 30, 113, 30, Wall);
    paint.rect(28, 48, 31, 48, Wall);
    paint.rect(97, 48, 100, 48, Wall);
    return map;
}

MapData town()
{
    MapData map(128, 128);
    Painter paint(map);
    Random rnd(0x70a1);
    // A canal on the north side with three bridges.
    paint.riverAcross([](int x) { return 100.0 + 1.2 * std::sin(x * 0.09); }, 3);
    // Main streets and the ring road.
    paint.road(63, 0, 64, 127);
    paint.road(0, 63, 127, 64);
    paint.road(20, 60, 21, 112);
    paint.road(107, 60, 108, 112);
    paint.road(20, 112, 108, 113);
    paint.outline(40, 40, 87, 87, Road);
    paint.outline(41, 41, 86, 86, Road);
    // The old town wall with gates where the streets pass and two breaches.
    paint.outline(34, 34, 93, 93, Wall);
    paint.rect(61, 34, 66, 34, Road);
    paint.rect(61, 93, 66, 93, Road);
    paint.rect(34, 61, 34, 66, Road);
    paint.rect(93, 61, 93, 66, Road);
    paint.rect(34, 44, 34, 47, Grass);
    paint.rect(78, 93, 81, 93, Grass);
    // Houses: solid blocks in the quarters between the streets, with lanes.
    for (int qx = 0; qx < 2; ++qx)
        for (int qy = 0; qy < 2; ++qy) {
            int x0 = qx ? 67 : 44, y0 = qy ? 67 : 44;
            for (int bx = x0; bx + 3 <= x0 + 17; bx += 6)
                for (int by = y0; by + 3 <= y0 + 17; by += 6) {
                    if (rnd.range(0, 5) == 0)
                        continue; // a square
                    int w = rnd.range(3, 4), h = rnd.range(3, 4);
                    paint.rect(bx, by, bx + w - 1, by + h - 1, Wall);
                }
        }
    // A market square in the middle, cleared of houses.
    paint.rect(58, 58, 69, 69, Road);
    paint.road(63, 0, 64, 127);
    paint.road(0, 63, 127, 64);
    // Walled gardens and hedges outside the wall.
    for (int i = 0; i < 14; ++i) {
        int w = rnd.range(5, 8), h = rnd.range(5, 8);
        int x = rnd.range(2, 125 - w), y = rnd.range(2, 125 - h);
        if (nearStart(map, x + w / 2, y + h / 2, 14) || !paint.clearOf(x - 1, y - 1, x + w, y + h))
            continue;
        ruin(paint, rnd, x, y, w, h);
    }
    return map;
}

MapData battlefield()
{
    MapData map(256, 256);
    Painter paint(map);
    Random rnd(0xba771e);
    // Two rivers across the plain, crossed by three north-south roads.
    paint.riverAcross([](int x) { return 84.0 + 9.0 * std::sin(x * 0.035) + 3.0 * std::sin(x * 0.11 + 1.0); }, 6);
    paint.riverAcross([](int x) { return 172.0 + 8.0 * std::sin(x * 0.03 + 2.0) + 3.0 * std::sin(x * 0.13); }, 5);
    for (int x : {60, 127, 196})
        paint.road(x, 0, x + 1, 255);
    paint.road(0, 127, 255, 128);
    paint.road(18, 20, 236, 21);
    paint.road(18, 234, 236, 235);
    // Narrow bridges on both flanks, so that a tracked force is not funnelled
    // into the three road crossings.
    for (int x : {24, 230})
        paint.replace(x, 60, x + 1, 200, Water, Bridge);
    // Ponds, woods of ruins, a village at the centre crossroads.
    for (int i = 0; i < 18; ++i) {
        double cx = rnd.range(10, 245), cy = rnd.range(10, 245);
        if (nearStart(map, int(cx), int(cy), 18))
            continue;
        double rx = 2.0 + rnd.unit() * 4.0, ry = 2.0 + rnd.unit() * 3.0;
        if (paint.clearOf(int(cx - rx) - 2, int(cy - ry) - 2, int(cx + rx) + 2, int(cy + ry) + 2))
            paint.ellipse(cx, cy, rx, ry, Water);
    }
    for (int i = 0; i < 60; ++i) {
        int w = rnd.range(4, 9), h = rnd.range(4, 9);
        int x = rnd.range(4, 250 - w), y = rnd.range(4, 250 - h);
        if (nearStart(map, x + w / 2, y + h / 2, 18) || !paint.clearOf(x - 1, y - 1, x + w, y + h))
            continue;
        if (rnd.range(0, 2) == 0)
            ruin(paint, rnd, x, y, w, h);
        else if (rnd.range(0, 1))
            paint.rect(x, y, x + w - 1, y, Wall); // hedge
        else
            paint.rect(x, y, x, y + h - 1, Wall);
    }
    for (int i = 0; i < 16; ++i) {
        int x = rnd.range(110, 144), y = rnd.range(110, 144);
        int w = rnd.range(3, 4), h = rnd.range(3, 4);
        if (paint.clearOf(x - 1, y - 1, x + w, y + h))
            paint.rect(x, y, x + w - 1, y + h - 1, Wall);
    }
    return map;
}

ArmyUnitType unitType(const char* name, int hull, int turret, int shell1, int ammo1, int shell2, int ammo2, int count)
{
    ArmyUnitType t;
    t.name = name;
    t.hull = hull;
    t.turret = turret;
    t.shell1 = shell1;
    t.ammo1 = shell1 < 0 ? 0 : ammo1;
    t.shell2 = shell2;
    t.ammo2 = shell2 < 0 ? 0 : ammo2;
    t.unitCount = count;
    return t;
}

// Catalogue indexes by name, so that the armies below read as orders of battle.
enum HullIndex { HoverHull, MediumHull, ArtilleryTruck, LightHull, HeavyHull, Ifv, Implacement, RefuelTruck };
enum TurretIndex { MediumTurret, ArtilleryTurret, SensorUnit, MachineGun, LightTurret, HeavyTurret };
enum ShellIndex { SmokeShell, ApRound, HeatRound, SabotRound, MgRound, ScatterHeat };
constexpr int none = -1;

// Small enough that the two start areas almost meet: the first shots come
// in the second round. A pond with a bridge shows what only hover units
// cross; walls give the guns something to hide behind.
MapData trainingGround()
{
    MapData map(40, 40);
    Painter paint(map);
    paint.road(19, 0, 20, 39);
    paint.ellipse(20.0, 20.0, 7.0, 2.5, Water);
    paint.ellipse(10.0, 21.0, 3.0, 2.0, Water);
    paint.replace(19, 16, 20, 24, Water, Bridge);
    paint.rect(12, 26, 16, 26, Wall);
    paint.rect(24, 13, 27, 13, Wall);
    paint.rect(8, 12, 8, 14, Wall);
    paint.rect(32, 26, 32, 28, Wall);
    return map;
}

} // namespace

Cell startCell(int player, int width, int height)
{
    return {int(width * startFractions[player][0]), int(height * startFractions[player][1])};
}

std::vector<SampleMap> sampleMaps()
{
    return {
        {"Skirmish.vxt", skirmish()},
        {"RiverCrossing.vxt", riverCrossing()},
        {"Town.vxt", town()},
        {"Battlefield.vxt", battlefield()},
    };
}

std::vector<SampleArmy> sampleArmies()
{
    // Priced equal (12650 points each) by the army editor's rule; a test
    // holds them to it.
    std::vector<SampleArmy> armies;
    armies.push_back({"North.vxa", {"Northern Armoured Group", {
        unitType("Heavy Tank", HeavyHull, HeavyTurret, SabotRound, 16, HeatRound, 10, 2),
        unitType("Medium Tank", MediumHull, MediumTurret, ApRound, 20, HeatRound, 12, 3),
        unitType("Scout Car", Ifv, MachineGun, MgRound, 30, none, 0, 2),
        unitType("Field Gun", ArtilleryTruck, ArtilleryTurret, ScatterHeat, 8, SmokeShell, 14, 1),
        unitType("Fuel Bowser", RefuelTruck, none, none, 0, none, 0, 1),
    }}});
    armies.push_back({"South.vxa", {"Southern Hover Legion", {
        unitType("Hover Tank", HoverHull, LightTurret, SabotRound, 16, HeatRound, 10, 5),
        unitType("Hover Gunship", HoverHull, MachineGun, MgRound, 30, none, 0, 2),
        unitType("Sensor Skimmer", HoverHull, SensorUnit, none, 0, none, 0, 1),
        unitType("Gun Pit", Implacement, ArtilleryTurret, ScatterHeat, 10, SmokeShell, 11, 1),
        unitType("Light Tank", LightHull, LightTurret, ApRound, 20, HeatRound, 10, 2),
    }}});
    armies.push_back({"East.vxa", {"Eastern Heavy Brigade", {
        unitType("Heavy Tank", HeavyHull, HeavyTurret, SabotRound, 20, HeatRound, 12, 3),
        unitType("Self-propelled Gun", ArtilleryTruck, ArtilleryTurret, ScatterHeat, 7, SmokeShell, 16, 1),
        unitType("Infantry Carrier", Ifv, MachineGun, MgRound, 25, none, 0, 2),
        unitType("Fuel Bowser", RefuelTruck, none, none, 0, none, 0, 1),
        unitType("Light Tank", LightHull, LightTurret, ApRound, 20, HeatRound, 10, 2),
    }}});
    armies.push_back({"West.vxa", {"Western Light Cavalry", {
        unitType("Light Tank", LightHull, LightTurret, ApRound, 16, HeatRound, 10, 5),
        unitType("Medium Tank", MediumHull, MediumTurret, SabotRound, 14, HeatRound, 10, 2),
        unitType("Scout Car", Ifv, SensorUnit, none, 0, none, 0, 1),
        unitType("Mortar Truck", ArtilleryTruck, ArtilleryTurret, SmokeShell, 8, ScatterHeat, 14, 1),
        unitType("Gun Pit", Implacement, HeavyTurret, ApRound, 20, HeatRound, 10, 1),
    }}});
    return armies;
}

TrainingData trainingData()
{
    TrainingData data;
    data.map = {"Training.vxt", trainingGround()};
    data.armies.push_back({"training/Recruits.vxa", {"Training Platoon", {
        unitType("Light Tank", LightHull, LightTurret, ApRound, 12, HeatRound, 6, 1),
        unitType("Hover Tank", HoverHull, LightTurret, SabotRound, 10, HeatRound, 6, 1),
        unitType("Field Gun", ArtilleryTruck, ArtilleryTurret, ScatterHeat, 6, SmokeShell, 4, 1),
        unitType("Fuel Bowser", RefuelTruck, none, none, 0, none, 0, 1),
    }}});
    data.armies.push_back({"training/Sparring.vxa", {"Sparring Squad", {
        unitType("Light Tank", LightHull, LightTurret, ApRound, 10, none, 0, 2),
        unitType("Scout Car", Ifv, MachineGun, MgRound, 20, none, 0, 1),
    }}});
    return data;
}

} // namespace vxm::assets
