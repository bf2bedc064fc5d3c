// The battle state: everything the rules read and write, as one value.
//
// A `Battle` is a whole battle: copy it and the copy is an independent battle
// that can be played forward without touching the first. The rules work on
// the battle bound to the calling thread (`battle()`): the process's own
// battle unless a `BattleScope` binds another, so that many battles can live
// in one process and on several threads. The e-mail game file stores the
// units and cells field by field (see emailGame.cpp for the byte positions).
// Units are never removed during a battle, only marked destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "battle/data/catalogue.h"
#include "battle/state/messageLine.h"
#include "battle/state/soundDoor.h"
#include "battle/state/text.h"

namespace vxm {

inline constexpr int playerCount = 8;
inline constexpr int slotsPerPlayer = 128;
inline constexpr int unitTableSize = playerCount * slotsPerPlayer;
inline constexpr int gridSize = 256;
inline constexpr int hotkeyCount = 10;

enum Phase : int32_t { PlacementPhase = 1, MovementPhase = 2, AttackPhase = 3 };

struct FaceArmour {
    float sdc; // structural damage coefficient, 1.0 = intact
    float ac;  // armour class
};

struct Unit {
    int32_t hullType;
    int32_t turretType;
    int32_t x;
    int32_t y;
    int32_t heading; // 0 faces +y, 1 +x, 2 -y, 3 -x
    float turretAngle; // degrees, 0 = +y, growing towards +x
    FaceArmour hullArmour[6];
    float hullSdc;
    FaceArmour turretArmour[6];
    float turretSdc;
    bool destroyed;
    float stepProgress;
    float moveUsed;
    bool moving;
    bool placed;
    bool present;
    bool visible;
    bool identified;
    float fuel;
    int32_t ammo[2]; // a supply unit: ammo[0] ammunition stock, ammo[1] fuel stock
    int32_t ammoMax[2];
    int32_t shellType[2]; // -1 = none
    int32_t shellSlot;
    char name[64];
    bool hasActed;
};

struct MapCell {
    int32_t terrain;
    int32_t unitSlot;   // -1 = empty; emptiness is told by this field alone
    int32_t unitPlayer; // may keep a stale player after the unit has left
    bool smoke;
    int32_t smokeUntil; // the last roundNumber in which the smoke lasts
};

struct PlayerLook {
    const char* colourName;
    float red, green, blue;
    float startX, startY; // fractions of the map width and height
};

extern const PlayerLook playerLooks[playerCount];

// Speed factor of a terrain code; codes outside the table are impassable.
float terrainSpeed(int32_t terrain);

// What each army has done in the battle so far (see tally.h).
struct ArmyTally {
    int32_t shotsFired = 0;     // rounds, not fragments
    int32_t hits = 0;           // rounds and fragments that struck a live enemy unit
    int32_t unitsDestroyed = 0; // enemy units
    int32_t pointsDestroyed = 0;
    bool operator==(const ArmyTally&) const = default;
};

// A round or fragment in the air or bursting (see projectiles.h).
struct Projectile {
    float x, height, y;
    float vx, vHeight, vy;
    int32_t shell;     // index into shellTypes
    float flightTicks; // ticks flown; kinetic rounds lose punch with it
    int32_t delay;     // ticks still to wait at the muzzle
    float burstScale;  // 1.0 until impact, then 1.1 growing by 1.0 a tick
    const char* launchSound; // the weapon's sample file
    bool isFragment;
};

// Keys and buttons as the last tick saw them: an order is given on the tick
// a key goes down, or a button comes up.
struct InputLatches {
    bool left = false;
    bool w = false;
    bool alt = false;
    bool f9 = false; // one press ends one phase even if the loop did not wait
};

// What a layer above the rules keeps for each battle (the extra blocks a
// file brought, the turn record, the computer's memory). It lives in the
// battle's slot for that layer, so that it is copied with the battle and a
// second battle never sees it, while the rules need not know its type.
class BattleLayer {
public:
    virtual ~BattleLayer() = default;
    virtual std::unique_ptr<BattleLayer> clone() const = 0;
};

// A layer's state: a plain copyable struct deriving from LayerState<itself>.
template <class T>
class LayerState : public BattleLayer {
public:
    std::unique_ptr<BattleLayer> clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

enum class LayerSlot { Files, TurnRecorder, TurnStart, History, HotSeat, Computer, ComputerKnowledge, Session };
inline constexpr std::size_t layerSlotCount = 8;

class LayerSlots {
public:
    LayerSlots() = default;
    LayerSlots(const LayerSlots& other) { copyFrom(other); }
    LayerSlots& operator=(const LayerSlots& other)
    {
        if (this != &other)
            copyFrom(other);
        return *this;
    }
    LayerSlots(LayerSlots&&) noexcept = default;
    LayerSlots& operator=(LayerSlots&&) noexcept = default;

    // The layer's state, made fresh on first use.
    template <class T>
    T& get(LayerSlot slot)
    {
        std::unique_ptr<BattleLayer>& held = slots_[static_cast<std::size_t>(slot)];
        if (!held)
            held = std::make_unique<T>();
        return static_cast<T&>(*held);
    }
    // Forgets the layer's state; the next get() makes it fresh.
    void drop(LayerSlot slot) { slots_[static_cast<std::size_t>(slot)].reset(); }

private:
    void copyFrom(const LayerSlots& other)
    {
        for (std::size_t i = 0; i < layerSlotCount; ++i)
            slots_[i] = other.slots_[i] ? other.slots_[i]->clone() : nullptr;
    }
    std::array<std::unique_ptr<BattleLayer>, layerSlotCount> slots_;
};

// What leaves a battle for whoever plays it: its sounds, the news that a
// turn passed, the e-mail file a hand-over saves to and the request to quit
// that follows the save. They belong to the place a battle is played in,
// not to its value: a copy starts with none (silent, recording nothing,
// saving nothing), and a battle assigned to another keeps the outlets of
// the one it replaces. So checking or trying out a battle on a copy never
// needs the program's outlets shut and put back.
struct BattleOutlets {
    SoundDoor sound;
    std::function<void()> turnPassed;
    Text saveFile;
    bool quitRequested = false;
};

class PlaceOutlets {
public:
    PlaceOutlets() = default;
    PlaceOutlets(const PlaceOutlets&) {}
    PlaceOutlets& operator=(const PlaceOutlets&) { return *this; }
    PlaceOutlets(PlaceOutlets&&) noexcept = default;
    PlaceOutlets& operator=(PlaceOutlets&&) noexcept { return *this; }
    BattleOutlets& operator*() { return held_; }
    BattleOutlets* operator->() { return &held_; }
    const BattleOutlets* operator->() const { return &held_; }

private:
    BattleOutlets held_;
};

// How well the computer plays a player (the battle's computerLevels).
enum ComputerLevel : int32_t { EasyLevel = 0, NormalLevel = 1, HardLevel = 2 };

struct Battle {
    Unit units[unitTableSize]{};
    MapCell grid[gridSize][gridSize]{}; // [x][y]

    int32_t mapWidth = 128;
    int32_t mapHeight = 64;
    int32_t lastPlayer = -1;
    int32_t currentPlayer = 0;
    int32_t roundNumber = 0;
    int32_t phase = PlacementPhase;
    int32_t selectedUnit = -1;
    int32_t hotkeys[hotkeyCount][playerCount]{}; // entry d * 8 + p
    Text armyNames[playerCount];
    int32_t moveTargetX = 0;
    int32_t moveTargetY = 0;
    ArmyTally armyTallies[playerCount];
    // Bit p set: player p is played by the computer (-cpu, the game file).
    uint32_t computerPlayers = 0;
    // How well the computer plays each player: a ComputerLevel, normal (1)
    // unless told otherwise.
    int32_t computerLevels[playerCount] = {1, 1, 1, 1, 1, 1, 1, 1};
    // The directory of the game's own files (-game, or the e-mail file's),
    // looked in before basevxm; an e-mail file carries it to every turn.
    Text gameDir;

    // The message line, newest first, and its clock in logic ticks.
    std::vector<Message> messageLine;
    int32_t messageTicks = 0;

    uint32_t dice = 0;

    // In processing order; those spawned during a pass wait in
    // `spawnedProjectiles`, latest first, until the pass ends.
    std::vector<Projectile> projectiles;
    std::vector<Projectile> spawnedProjectiles;

    // The path window (see pathField.h); pathField is empty when there is none.
    std::vector<float> pathField;
    int32_t pathRadius = 0;
    int32_t pathCentreX = 0;
    int32_t pathCentreY = 0;
    bool pathHover = false;
    int32_t pathTargetI = 0;
    int32_t pathTargetJ = 0;
    float pathLimit = 0.0f;

    int32_t turnsPassed = 0;
    uint32_t defeatsAnnounced = 0; // bit p: player p's defeat was posted
    bool outcomeLogged = false;    // the outcome line is in this run's log
    bool endSaved = false;         // the end is in the game file already

    InputLatches latched;
    int32_t logicTicks = 0;
    // The cell whose path the preview shows, remembered at the Alt press.
    int32_t pathPreviewX = 0;
    int32_t pathPreviewY = 0;

    LayerSlots layers;
    PlaceOutlets outlets;
};

// The process's own battle: what the rules work on on any thread that has
// bound no other.
extern Battle processBattle;
extern thread_local constinit Battle* boundBattle;

// The battle the rules of this thread work on.
inline Battle& battle() { return *boundBattle; }

// Binds `b` to this thread for the scope's life; the previous binding comes
// back after it. Scopes nest.
class BattleScope {
public:
    explicit BattleScope(Battle& b) : previous_(boundBattle) { boundBattle = &b; }
    ~BattleScope() { boundBattle = previous_; }
    BattleScope(const BattleScope&) = delete;
    BattleScope& operator=(const BattleScope&) = delete;

private:
    Battle* previous_;
};

// The rules of this thread on a battle of their own for the scope's life: a
// copy of the battle bound before, or a fresh one. What is played on it
// leaves that battle untouched and, as a copy has no outlets, makes no
// sound, saves nothing and tells no layer of a hand-over: checking a turn or
// trying a move needs nothing shut and put back. Held on the heap: a battle
// is larger than a thread's stack should carry.
class ScratchBattle {
public:
    enum Start { Copy, Fresh };
    explicit ScratchBattle(Start start = Copy)
        : held_(start == Copy ? std::make_unique<Battle>(battle()) : std::make_unique<Battle>()), scope_(*held_)
    {
    }
    Battle& held() { return *held_; }

private:
    std::unique_ptr<Battle> held_;
    BattleScope scope_;
};

// Record of player p, slot s: entry s * 8 + p.
inline Unit& unitAt(int player, int slot) { return battle().units[slot * playerCount + player]; }
inline bool onMap(int x, int y) { return x >= 0 && y >= 0 && x < battle().mapWidth && y < battle().mapHeight; }
inline bool isSupplyUnit(const Unit& u) { return u.turretType == refuelTurret; }

// The per-battle reset of start-up: hotkeys -1, every cell empty and clear of
// smoke; terrain stays.
void resetOccupancy();

// Everything back to the values a fresh process starts with; for tests and
// for a second battle in one process.
void resetBattleState();

} // namespace vxm
