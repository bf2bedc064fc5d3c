/*
 * Defines the four component tables in the order their index enums name them, and the two fitting
 * rules the army editor applies to them. Every model, sound and bounds field starts as nullptr or
 * zero for start-up code to fill. turretFitsHull compares a hull's capacity with a turret's size,
 * and shellFitsTurret compares ammo classes and needs a turret that carries a weapon. Both check
 * their indexes first, so values read from a file can be passed straight in.
 */
#include "battle/data/catalogue.h"

namespace vxm {

// clang-format off
std::array<HullType, hullTypeCount> hullTypes = {{
    // name, points, model, -, turretMount, armour F R B L Top sixth, turretCap, move, hover, sight, close, halfAngle, fuel
    {"Hover Tank Hull",       500, "htb.3dm", nullptr, {0.0f, 0.175f, 0.0f},    {6.0f, 4.0f, 3.0f, 4.0f, 2.5f, 2.0f},       5,  7, true,  14, 6,  45.0f,  72.0f, {}, {}},
    {"Medium Tank Hull",      600, "ntb.3dm", nullptr, {0.0f, 0.175f, 0.0f},    {7.0f, 4.5f, 3.0f, 4.5f, 2.75f, 2.0f},      7,  6, false, 14, 6,  45.0f,  72.0f, {}, {}},
    {"Artillery Truck",       900, "atb.3dm", nullptr, {0.0f, 0.175f, -0.14f},  {4.0f, 3.0f, 3.0f, 3.0f, 3.5f, 1.0f},      10,  3, false,  8, 4,  45.0f,  48.0f, {}, {}},
    {"Light Tank Hull",       450, "ntb.3dm", nullptr, {0.0f, 0.175f, 0.0f},    {7.0f, 4.5f, 3.0f, 4.5f, 2.75f, 2.0f},      5,  8, false, 14, 6,  45.0f,  72.0f, {}, {}},
    {"Heavy Tank Hull",       800, "ntb.3dm", nullptr, {0.0f, 0.175f, 0.0f},    {8.3f, 5.5f, 4.0f, 5.5f, 3.25f, 2.75f},     9,  4, false, 14, 6,  45.0f,  48.0f, {}, {}},
    {"IFV",                   380, "ifv.3dm", nullptr, {0.0f, 0.26f, 0.09f},    {4.5f, 3.5f, 3.0f, 3.5f, 1.95f, 1.0f},      3, 10, false, 14, 6,  45.0f, 128.0f, {}, {}},
    {"Artillery Implacement", 900, "hap.3dm", nullptr, {0.0f, 0.1f, 0.0f},      {6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f},      10,  0, false,  8, 4, 180.0f,   0.0f, {}, {}},
    {"Refuel Truck",         2000, "rfb.3dm", nullptr, {0.0f, 0.29f, -0.125f},  {7.0f, 4.0f, 3.0f, 4.0f, 2.0f, 1.0f},      -1,  8, false, 14, 6,  45.0f, 128.0f, {}, {}},
    {"Head Quarters",         700, "hq.3dm",  nullptr, {0.0f, 0.44f, 0.0f},     {10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f}, 1,  0, false,  8, 4, 180.0f,   0.0f, {}, {}},
}};

// Each size here is at least 1, so the Refuel Truck's capacity of -1 takes none of them; the Heavy
// Tank Hull (capacity 9) takes the Heavy Turret (8) but not the Artillery Turret (10). weaponIndex
// points into weaponTypes, and the Sensor Unit and Refuel Unit, with -1, accept no shell.
std::array<TurretType, turretTypeCount> turretTypes = {{
    // name, points, size, model, -, spin, armour, sight, halfAngle, sensor, weapon, ammoClass
    {"Medium Turret",            310,  6, "mtt.3dm",    nullptr, 0.0f, {7.0f, 4.0f, 2.0f, 4.0f, 3.0f, 0.0f}, 12, 20.0f,  0.0f,  4, {false, false}, {}, {}},
    {"Artillery Turret",         450, 10, "att.3dm",    nullptr, 0.0f, {7.0f, 2.0f, 2.0f, 2.0f, 2.0f, 0.0f}, 12, 20.0f,  0.0f,  0, {true,  false}, {}, {}},
    {"Sensor Unit",              750,  1, "sensor.3dm", nullptr, 4.0f, {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 0.0f}, 24,  6.0f, 24.0f, -1, {false, false}, {}, {}},
    {"50cal. Machinegun turret", 125,  1, "mgt.3dm",    nullptr, 0.0f, {2.0f, 2.5f, 2.0f, 2.5f, 2.0f, 0.0f},  8, 20.0f,  0.0f,  2, {false, true},  {}, {}},
    {"Light Turret",             210,  4, "ltt.3dm",    nullptr, 0.0f, {5.0f, 3.0f, 1.5f, 3.0f, 2.0f, 0.0f}, 12, 20.0f,  0.0f,  1, {false, false}, {}, {}},
    {"Heavy Turret",             450,  8, "htt.3dm",    nullptr, 0.0f, {8.0f, 5.0f, 3.0f, 5.0f, 3.5f, 0.0f}, 12, 20.0f,  0.0f,  3, {false, false}, {}, {}},
    {"Refuel Unit",              750,  1, "rft.3dm",    nullptr, 0.0f, {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 0.0f},  0,  0.0f,  0.0f, -1, {false, false}, {}, {}},
}};

std::array<WeaponType, weaponTypeCount> weaponTypes = {{
    // name, muzzleSpeed, indirect, sound, -, barrels, delay, offsets, heights
    {"Artillery Cannon",      0.2f,   true,  "ATS.wav", nullptr, 1,  0, {0.0f, 0.0f},      {0.0f, 0.0f}},
    {"80mm Smooth Bore",      0.2f,   false, "HTS.wav", nullptr, 1,  0, {0.0f, 0.0f},      {0.0f, 0.0f}},
    {"50 calibre",            0.2f,   false, "MGS.wav", nullptr, 1,  0, {0.0f, 0.0f},      {0.0f, 0.0f}},
    {"Twin 80mm Smooth Bore", 0.215f, false, "HTS.wav", nullptr, 2, 35, {0.045f, -0.045f}, {0.0f, 0.0f}},
    {"95mm Smooth Bore",      0.23f,  false, "HTS.wav", nullptr, 1,  0, {0.0f, 0.0f},      {0.0f, 0.0f}},
}};

// kind takes ShellKind values, and the last column is the cost per round that the points price
// multiplies by the rounds carried. ammoClass decides which turrets take a shell: {true, false}
// matches only the Artillery Turret, {false, true} only the machinegun turret, {false, false} the
// medium, light and heavy turrets.
std::array<ShellType, shellTypeCount> shellTypes = {{
    // name, kind, penetration, damage, splits, splitHeight, splitSpread, splitCount, speedFactor, model, -, rounds, interval, impact, -, ammoClass, cost
    {"Smoke Burst Shell",      Smoke,        1.4f,  1.0f,  false, 0.0f, {0.0f, 0.0f, 0.0f}, 0, 1.0f,  "Shell.3dm", nullptr,  6, 20, "EXP.wav", nullptr, {true,  false}, 10},
    {"Standard AP Round",      Kinetic,      1.4f,  1.0f,  false, 0.0f, {0.0f, 0.0f, 0.0f}, 0, 1.0f,  "Shell.3dm", nullptr,  1,  0, "EXP.wav", nullptr, {false, false}, 12},
    {"HEAT Round",             ShapedCharge, 0.75f, 1.25f, false, 0.0f, {0.0f, 0.0f, 0.0f}, 0, 1.0f,  "Shell.3dm", nullptr,  1,  0, "EXP.wav", nullptr, {false, false}, 18},
    {"SABOT Round",            Kinetic,      1.4f,  1.0f,  false, 0.0f, {0.0f, 0.0f, 0.0f}, 0, 1.25f, "Shell.3dm", nullptr,  1,  0, "EXP.wav", nullptr, {false, false}, 17},
    {"7.62mm Machingun Round", ShapedCharge, 0.1f,  0.05f, false, 0.0f, {0.0f, 0.0f, 0.0f}, 0, 0.7f,  "shell.3dm", nullptr, 15,  2, "RIC.wav", nullptr, {false, true},   6},
    {"Scatter HEAT Round",     ShapedCharge, 0.75f, 1.25f, true,  4.0f, {0.1f, 0.0f, 0.1f}, 6, 1.0f,  "Shell.3dm", nullptr,  1,  0, "EXP.wav", nullptr, {true,  false}, 36},
}};
// clang-format on

bool turretFitsHull(int turret, int hull)
{
    // Example: the Medium Tank Hull (capacity 7) takes the Medium Turret (size 6) but not the
    // Heavy Turret (size 8). The index checks come first so && stops before an out-of-range index
    // reaches an array.
    return validTurret(turret) && validHull(hull) && hullTypes[hull].turretCapacity >= turretTypes[turret].turretSize;
}

bool shellFitsTurret(int shell, int turret)
{
    // The weaponIndex test keeps out gunless turrets, whose ammo class of {false, false} would
    // otherwise equal that of the AP, HEAT and SABOT rounds.
    return validShell(shell) && validTurret(turret) && turretTypes[turret].weaponIndex >= 0 &&
           shellTypes[shell].ammoClass == turretTypes[turret].ammoClass;
}

} // namespace vxm
