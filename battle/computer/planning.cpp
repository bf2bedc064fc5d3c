#include "planning.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/core/outcome.h"
#include "battle/core/turnFlow.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/dice.h"
#include "battle/simulation/visibility.h"
#include "computer.h"
#include "fields.h"
#include "knowledge.h"

namespace vxm::computer {

namespace {

constexpr int guessRange = 16;      // an unseen enemy is guessed this near its start point
constexpr std::size_t mostGuesses = 24; // more guesses cost playout time and add little
constexpr int mostSamples = 2;      // each plan is played with up to this many throws of the dice
// The work a search may do, counted as it is done rather than timed, so that
// the same position gets the same plan on every machine: a unit standing in
// a tick of the rules is one unit of work, a computer starting a phase
// (whole-map fields) two for every cell of the map. Sized so that a
// phase stays inside the level's half-second budget on one core, 128 units
// a side in contact included; a playout is cut short at its share of it and
// judged where it stopped.
constexpr long searchWork = 2000000;
constexpr int playoutTicks = 2400;
constexpr float planMargin = 0.02f; // the level's own plan keeps the turn unless another is clearly better

// Processor time of this thread, in microseconds.
double cpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// The computer's own draw for the guesses: the same believed battle for the
// same position, whatever the hidden enemy does.
uint32_t mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// An enemy unit as believed: the type seen (a medium tank where it was not
// made out), whole but for the wear our shots are reckoned to have done,
// full of fuel and carrying the first two shells its turret takes.
Unit believedUnit(int hull, int turret, int x, int y, int heading, float wear)
{
    Unit u{};
    u.hullType = validHull(hull) ? hull : mediumHull;
    u.turretType = validTurret(turret) ? turret : mediumTurret;
    u.x = x;
    u.y = y;
    u.heading = heading & 3;
    u.turretAngle = 90.0f * static_cast<float>(u.heading);
    const float whole = std::clamp(1.0f - wear, 0.05f, 1.0f);
    for (int i = 0; i < 6; ++i) {
        u.hullArmour[i] = {1.0f, hullTypes[u.hullType].armour[i]};
        u.turretArmour[i] = {1.0f, turretTypes[u.turretType].armour[i]};
    }
    u.hullSdc = u.turretSdc = whole;
    u.present = u.placed = true;
    u.fuel = hullTypes[u.hullType].fuelCapacity;
    u.shellType[0] = u.shellType[1] = -1;
    if (u.turretType == refuelTurret) {
        u.ammo[0] = u.ammoMax[0] = 100;
        u.ammo[1] = u.ammoMax[1] = 400;
        return u;
    }
    int slot = 0;
    for (int s = 0; s < shellTypeCount && slot < 2; ++s)
        if (shellFitsTurret(s, u.turretType) && shellTypes[s].kind != Smoke) {
            u.shellType[slot] = s;
            u.ammo[slot] = u.ammoMax[slot] = 20;
            ++slot;
        }
    return u;
}

void standOn(Unit& u, int entry)
{
    battle().units[entry] = u;
    MapCell& cell = battle().grid[u.x][u.y];
    cell.unitSlot = entry / playerCount;
    cell.unitPlayer = entry % playerCount;
}

// Every trace of the enemy's true state out of the bound copy: its units,
// the cells they hold, its memory and its plans.
void forgetTheEnemy(int player)
{
    for (int e = 0; e < unitTableSize; ++e)
        if (e % playerCount != player)
            battle().units[e] = Unit{};
    for (int x = 0; x < gridSize; ++x)
        for (int y = 0; y < gridSize; ++y) {
            MapCell& cell = battle().grid[x][y];
            if (cell.unitSlot >= 0 && cell.unitPlayer != player)
                cell.unitSlot = -1;
        }
    for (int p = 0; p < playerCount; ++p)
        if (p != player) {
            memories()[p] = Memory{};
            lookedAt()[p].clear();
        }
}

// Ground near enemy `p`'s start where it could stand unseen: open to a
// tank, free, and not looked at closely by the player's units.
std::vector<std::pair<int, int>> hidingGround(int player, int p)
{
    const std::vector<uint8_t>& looked = lookedAt()[player];
    const int sx = static_cast<int>(battle().mapWidth * playerLooks[p].startX);
    const int sy = static_cast<int>(battle().mapHeight * playerLooks[p].startY);
    std::vector<std::pair<int, int>> cells;
    for (int x = sx - guessRange; x <= sx + guessRange; ++x)
        for (int y = sy - guessRange; y <= sy + guessRange; ++y)
            if (onMap(x, y) && !closedTo(x, y, false) && battle().grid[x][y].unitSlot < 0 &&
                (looked.empty() || !looked[x * gridSize + y]))
                cells.push_back({x, y});
    return cells;
}

// Guesses for the enemy units of `p` the player has never seen (or lost
// track of): as many as its own army is large, less those it has seen. Their
// entries are added to `guessed`.
void guessTheUnseen(int player, int p, int ownSize, std::vector<int>& guessed)
{
    const Memory& m = memories()[player];
    std::vector<int> free;
    int known = 0;
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Sighting& seen = m.seen[s * playerCount + p];
        if (seen.round >= 0 && !seen.gone)
            ++known;
        else
            free.push_back(s * playerCount + p);
    }
    std::vector<std::pair<int, int>> ground = hidingGround(player, p);
    uint32_t draw = mix(static_cast<uint32_t>(battle().roundNumber) * 977u + static_cast<uint32_t>(player * 8 + p));
    for (int n = std::max(0, ownSize - known); n > 0 && !free.empty() && !ground.empty() && guessed.size() < mostGuesses; --n) {
        draw = mix(draw + 0x9E3779B9u);
        const std::size_t pick = draw % ground.size();
        const auto [x, y] = ground[pick];
        ground[pick] = ground.back();
        ground.pop_back();
        Unit u = believedUnit(-1, -1, x, y, static_cast<int>(draw >> 30), 0.0f);
        standOn(u, free.front());
        guessed.push_back(free.front());
        free.erase(free.begin());
    }
}

// A guess the player's own units would see now is no guess: it goes.
void dropGuessesInSight(const std::vector<int>& guessed)
{
    updateVisibility();
    for (int e : guessed) {
        Unit& u = battle().units[e];
        if (!u.visible)
            continue;
        battle().grid[u.x][u.y].unitSlot = -1;
        u = Unit{};
    }
}

// The enemy's losses less the player's own, each unit by its worth, a
// damaged one by the structure it has lost.
float standing(int player)
{
    float score = 0.0f;
    for (int e = 0; e < unitTableSize; ++e) {
        const Unit& u = battle().units[e];
        if (!u.present || !u.placed)
            continue;
        const float lost = u.destroyed ? 1.0f : 0.5f * (1.0f - std::clamp(std::min(u.hullSdc, u.turretSdc), 0.0f, 1.0f));
        score += (e % playerCount == player ? -1.0f : 1.0f) * unitValue(u.hullType, u.turretType) * lost;
    }
    return score;
}

int unitsStanding()
{
    int n = 0;
    for (const Unit& u : battle().units)
        n += u.present && u.placed && !u.destroyed;
    return n;
}

// One playout of `plan` on a copy: the player's turn, then every enemy's,
// until the turn comes back, the battle ends, or the playout has done
// `work` (see searchWork), which it takes off.
float playOut(const Battle& believed, int player, Plan plan, uint32_t seed, long& work)
{
    Battle copy = believed;
    BattleScope bound(copy);
    preparePlayout(player, plan);
    seedDice(seed);
    const float before = standing(player);
    const long phaseWork = 2L * battle().mapWidth * battle().mapHeight;
    const int standingUnits = unitsStanding();
    uint32_t turn = 0;
    int phase = -1;
    for (int t = 0; t < playoutTicks && work > 0 && !battleOver(); ++t) {
        if (battle().phase != phase) {
            phase = battle().phase;
            work -= phaseWork;
        }
        work -= standingUnits;
        const TickOutcome o = runLogicTick(computerTick());
        if (!o.turnPassed)
            continue;
        if (battle().currentPlayer == player)
            break;
        enterTurnStart();
        seedDice(mix(seed + ++turn));
    }
    return standing(player) - before;
}

int ownArmySize(int player)
{
    int n = 0;
    for (int s = 0; s < slotsPerPlayer; ++s)
        n += unitAt(player, s).present && unitAt(player, s).placed;
    return n;
}

} // namespace

Battle believedBattle(int player)
{
    Battle believed = battle();
    BattleScope bound(believed);
    // Only the computer's own layers go along: the rest is the record of the
    // real battle, of no use to a playout and costly to copy again.
    for (LayerSlot s : {LayerSlot::Files, LayerSlot::TurnRecorder, LayerSlot::TurnStart, LayerSlot::History,
                        LayerSlot::HotSeat, LayerSlot::Session})
        believed.layers.drop(s);
    const Memory seen = memories()[player];
    forgetTheEnemy(player);
    std::vector<int> guessed;
    for (int e = 0; e < unitTableSize; ++e) {
        const Sighting& s = seen.seen[e];
        if (e % playerCount == player || s.round < 0 || s.gone || !onMap(s.x, s.y) || battle().grid[s.x][s.y].unitSlot >= 0)
            continue;
        Unit u = believedUnit(s.identified ? s.hull : -1, s.identified ? s.turret : -1, s.x, s.y, s.heading, s.wear);
        u.destroyed = s.destroyed;
        u.identified = s.identified;
        standOn(u, e);
    }
    const int ownSize = ownArmySize(player);
    for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p)
        if (p != player)
            guessTheUnseen(player, p, ownSize, guessed);
    dropGuessesInSight(guessed);
    // A playout must not write the battle's outcome to the log or a file.
    battle().outcomeLogged = battle().endSaved = true;
    return believed;
}

PlanChoice choosePlan(const Battle& believed, int player)
{
    PlanChoice choice;
    // A thread of its own: the log's silence and the switches are the
    // calling thread's, and stay untouched (the copies played have no
    // outlets, and the rules touch no view).
    std::thread worker([&] {
        LogSilence quiet;
        const double t0 = cpuMicroseconds();
        float scores[planCount]{};
        int samples = 0;
        // Each plan gets an equal share of the work in the first sample; a
        // further sample is played only when the work left covers all of it
        // as the first took.
        const long perPlayout = searchWork / planCount;
        long sampleWork = 0, left = searchWork;
        for (; samples < mostSamples && (samples == 0 || left >= sampleWork); ++samples) {
            const uint32_t seed = mix(static_cast<uint32_t>(believed.roundNumber) * 131u +
                                      static_cast<uint32_t>(samples) * 7u + static_cast<uint32_t>(player));
            const long start = left;
            for (int p = 0; p < planCount; ++p) {
                long work = perPlayout;
                // Every plan meets the same dice in a sample, so that the
                // plans and not the throws are compared.
                scores[p] += playOut(believed, player, static_cast<Plan>(p), seed, work);
                left -= perPlayout - work;
            }
            sampleWork = start - left;
        }
        int best = 0;
        for (int p = 1; p < planCount; ++p)
            if (scores[p] > scores[best] + planMargin * static_cast<float>(samples))
                best = p;
        choice.plan = static_cast<Plan>(best);
        choice.thinking = cpuMicroseconds() - t0;
    });
    worker.join();
    return choice;
}

} // namespace vxm::computer
