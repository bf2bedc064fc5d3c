// The component catalogue: every hull, turret, weapon and shell there is.
//
// Army files store indexes into these tables, so the order of the entries is
// part of the army file format and must never change. The tables are shared by
// the battle program and the army editor; the few fields filled at start-up
// (models, sounds and model bounds) are plain pointers and floats here so that
// the tools can link the catalogue without any graphics or sound library.
#pragma once

#include <array>
#include <cstdint>

struct SAMPLE; // Allegro's sample; only the battle program ever fills these

namespace vxm {

class Model; // the battle program's 3D model

enum ShellKind : int32_t { Kinetic = 1, ShapedCharge = 2, Smoke = 4 };

// Faces in armour order; the sixth entry is stored but no hit selects it.
enum ArmourFace : int { FaceFront = 0, FaceRight = 1, FaceBack = 2, FaceLeft = 3, FaceTop = 4, FaceSixth = 5 };

struct Vec3f {
    float x, y, z;
};

struct AmmoClass {
    bool indirect;
    bool machineGun;
    bool operator==(const AmmoClass&) const = default;
};

struct HullType {
    const char* name;
    int32_t pointsCost;
    const char* modelFile;
    Model* model;
    Vec3f turretMount; // sideways, up, forward
    float armour[6];
    int32_t turretCapacity; // -1: takes no chosen turret, gets the supply turret
    int32_t moveAllowance;
    bool hover;
    int32_t sightRange;
    int32_t closeSightRange;
    float sightHalfAngle;
    float fuelCapacity;
    Vec3f modelMin;
    Vec3f modelMax;
};

struct TurretType {
    const char* name;
    int32_t pointsCost;
    int32_t turretSize;
    const char* modelFile;
    Model* model;
    float spinRate;
    float armour[6];
    int32_t sightRange;
    float sightHalfAngle;
    float sensorRange;
    int32_t weaponIndex; // -1: no weapon
    AmmoClass ammoClass;
    Vec3f modelMin;
    Vec3f modelMax;
};

struct WeaponType {
    const char* name;
    float muzzleSpeed;
    bool indirect;
    const char* soundFile;
    SAMPLE* sound;
    int32_t barrels;
    int32_t barrelDelay;
    float barrelOffsets[2];
    float barrelHeights[2];
};

struct ShellType {
    const char* name;
    int32_t kind;
    float penetration;
    float damage;
    bool splits;
    float splitHeight;
    Vec3f splitSpread; // x, up, y
    int32_t splitCount;
    float speedFactor;
    const char* modelFile;
    Model* model;
    int32_t roundsPerBarrel;
    int32_t roundInterval;
    const char* impactSoundFile;
    SAMPLE* impactSound;
    AmmoClass ammoClass;
    int32_t costPerRound;
};

inline constexpr int hullTypeCount = 9;
inline constexpr int turretTypeCount = 7;
inline constexpr int weaponTypeCount = 5;
inline constexpr int shellTypeCount = 6;

// The last hull and the last turret double as the headquarters hull and the
// supply turret; the army editor offers everything before them.
inline constexpr int headQuartersHull = hullTypeCount - 1;
inline constexpr int refuelTurret = turretTypeCount - 1;

// The entries by name, for code, tests and benchmarks that mean one of them.
enum HullIndex : int32_t {
    hoverHull = 0, mediumHull = 1, artilleryHull = 2, lightHull = 3, heavyHull = 4, ifvHull = 5,
    implacementHull = 6, refuelTruckHull = 7, hqHull = 8,
};
enum TurretIndex : int32_t {
    mediumTurret = 0, artilleryTurret = 1, sensorTurret = 2, mgTurret = 3, lightTurret = 4,
    heavyTurret = 5, refuelUnitTurret = 6,
};
enum WeaponIndex : int32_t { artilleryCannon = 0, gun80 = 1, mg50 = 2, twin80 = 3, gun95 = 4 };
enum ShellIndex : int32_t { smokeShell = 0, apShell = 1, heatShell = 2, sabotShell = 3, mgShell = 4, scatterShell = 5 };
static_assert(hqHull == headQuartersHull && refuelUnitTurret == refuelTurret);

extern std::array<HullType, hullTypeCount> hullTypes;
extern std::array<TurretType, turretTypeCount> turretTypes;
extern std::array<WeaponType, weaponTypeCount> weaponTypes;
extern std::array<ShellType, shellTypeCount> shellTypes;

// The fitting rules of the army editor.
bool turretFitsHull(int turret, int hull);
bool shellFitsTurret(int shell, int turret);

// Index checks for anything read from a file.
inline bool validHull(int32_t i) { return i >= 0 && i < hullTypeCount; }
inline bool validTurret(int32_t i) { return i >= 0 && i < turretTypeCount; }
inline bool validShell(int32_t i) { return i >= 0 && i < shellTypeCount; }
inline bool validShellOrNone(int32_t i) { return i == -1 || validShell(i); }

} // namespace vxm
