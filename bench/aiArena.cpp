// The computer player against three kinds of opponent, in seeded headless
// battles on every sample map with the sides swapped: random legal orders, a
// rush at the nearest enemy start point, and itself (a check that the arena
// is fair). A battle is won by destroying every armed enemy unit, or else, after
// the round limit, by the larger share of the enemy's points destroyed.
// Prints wins, draws and losses, and the computer's thinking time per phase
// (processor time), also with 128 units a side.
//
//   aiArena [seeds] [big]   seeds per map and seat (4); "big": only the 128 a side
//   ARENA_ONLY=random|rush|itself   one opponent, while tuning
//   ARENA_VERBOSE=1                 each battle's outcome and losses on stderr
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "battle/simulation/dice.h"
#include "assets/sampleData.h"
#include "battle/computer/computer.h"
#include "battle/computer/fields.h"
#include "battle/computer/gunnery.h"
#include "battle/computer/hand.h"
#include "battle/computer/knowledge.h"
#include "battle/data/armyFile.h"
#include "battle/core/battleFiles.h"
#include "battle/state/battleState.h"
#include "battle/core/logicTick.h"
#include "battle/state/messageLine.h"
#include "battle/core/pathField.h"
#include "battle/core/switches.h"
#include "battle/core/turnFlow.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"

using namespace vxm;
namespace fs = std::filesystem;

namespace {

constexpr int roundLimit = 30;
constexpr int tickLimit = 400000;

bool armedLeft(int player)
{
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& u = unitAt(player, s);
        if (u.present && !u.destroyed && computer::weaponOf(u) >= 0)
            return true;
    }
    return false;
}

float unitPoints(const Unit& u)
{
    float p = 0;
    if (validHull(u.hullType))
        p += hullTypes[u.hullType].pointsCost;
    if (validTurret(u.turretType))
        p += turretTypes[u.turretType].pointsCost;
    return p;
}

float destroyedShare(int player)
{
    float all = 0, lost = 0;
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& u = unitAt(player, s);
        if (!u.present)
            continue;
        all += unitPoints(u);
        if (u.destroyed)
            lost += unitPoints(u);
    }
    return all > 0 ? lost / all : 0;
}

// A player that is not the computer: one intent per unit and phase, worked
// through the same hand, so its orders obey the same rules.
class Bot {
public:
    explicit Bot(bool rush, unsigned seed) : rush_(rush), rng_(seed) {}
    InputSnapshot tick()
    {
        if (round_ != roundNumber || phase_ != phase || player_ != currentPlayer) {
            round_ = roundNumber;
            phase_ = phase;
            player_ = currentPlayer;
            hand_.clear();
            queue_.clear();
            for (int s = 0; s < slotsPerPlayer; ++s)
                queue_.push_back(s);
        }
        if (hand_.idle())
            decide();
        return hand_.next();
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::pair<int, int> nearestEnemyStart(int x, int y)
    {
        std::pair<int, int> best{x, y};
        float bestD = 1e9f;
        for (int p = 0; p <= lastPlayer; ++p) {
            if (p == currentPlayer)
                continue;
            int sx = int(mapWidth * playerLooks[p].startX), sy = int(mapHeight * playerLooks[p].startY);
            float d = std::hypot(float(sx - x), float(sy - y));
            if (d < bestD) {
                bestD = d;
                best = {sx, sy};
            }
        }
        return best;
    }

    void decide()
    {
        const int me = currentPlayer;
        if (phase == PlacementPhase) {
            int sx = int(mapWidth * playerLooks[me].startX), sy = int(mapHeight * playerLooks[me].startY);
            int spread = rush_ ? 6 : 15;
            hand_.click(sx + pick(2 * spread + 1) - spread, sy + pick(2 * spread + 1) - spread);
            return;
        }
        computer::KnownMap known;
        computer::buildKnownMap(me, known);
        while (!queue_.empty()) {
            int s = queue_.front();
            queue_.erase(queue_.begin());
            const Unit& u = unitAt(me, s);
            if (!u.present || !u.placed || u.destroyed)
                continue;
            if (phase == MovementPhase) {
                if (hullTypes[u.hullType].moveAllowance == 0)
                    continue;
                int r = hullTypes[u.hullType].moveAllowance;
                if (rush_) {
                    auto cells = computer::reachableCells(u.x, u.y, r - u.moveUsed, hullTypes[u.hullType].hover, known);
                    auto [gx, gy] = nearestEnemyStart(u.x, u.y);
                    const computer::Reach* best = nullptr;
                    for (const auto& c : cells)
                        if (!best || std::hypot(float(c.x - gx), float(c.y - gy)) <
                                         std::hypot(float(best->x - gx), float(best->y - gy)))
                            best = &c;
                    if (best && (best->x != u.x || best->y != u.y)) {
                        hand_.move(u.x, u.y, best->x, best->y);
                        return;
                    }
                    continue;
                }
                hand_.move(u.x, u.y, u.x + pick(2 * r + 1) - r, u.y + pick(2 * r + 1) - r);
                return;
            }
            if (phase == AttackPhase) {
                if (computer::weaponOf(u) < 0)
                    continue;
                const Unit* nearest = nullptr;
                std::vector<const Unit*> seen;
                for (int e = 0; e < unitTableSize; ++e) {
                    const Unit& t = units[e];
                    if (e % playerCount == me || !t.present || !t.placed || !t.visible || t.destroyed)
                        continue;
                    seen.push_back(&t);
                    if (!nearest || std::hypot(float(t.x - u.x), float(t.y - u.y)) <
                                        std::hypot(float(nearest->x - u.x), float(nearest->y - u.y)))
                        nearest = &t;
                }
                if (rush_) {
                    if (nearest)
                        hand_.altClick(u.x, u.y, nearest->x, nearest->y, u.shellSlot != 0);
                    else
                        continue;
                    return;
                }
                if (!seen.empty() && pick(2)) {
                    const Unit* t = seen[pick(int(seen.size()))];
                    hand_.altClick(u.x, u.y, t->x, t->y, pick(2));
                } else {
                    hand_.altClick(u.x, u.y, u.x + pick(21) - 10, u.y + pick(21) - 10, pick(2));
                }
                return;
            }
        }
        hand_.waitForProjectiles();
        hand_.endPhase();
    }

    bool rush_;
    std::mt19937 rng_;
    computer::OrderHand hand_;
    std::vector<int> queue_;
    int round_ = -1, phase_ = -1, player_ = -1;
};

// A window's terrain pass clears smoke whose rounds are over when it draws
// the cell; with no window the arena does that itself, or smoke would last
// for ever.
void clearSpentSmoke()
{
    for (int x = 0; x < mapWidth; ++x)
        for (int y = 0; y < mapHeight; ++y)
            if (grid[x][y].smoke && grid[x][y].smokeUntil < roundNumber)
                grid[x][y].smoke = false;
}

enum class Opponent { Random, Rush, Itself };
enum class Result { Win, Draw, Loss };

struct Battle {
    const assets::SampleMap* map;
    fs::path army[2];
};

void setUpBattle(const Battle& b)
{
    resetBattleState();
    resetSwitches();
    resetLogicTick();
    releasePathWindow();
    clearProjectiles();
    clearMessages();
    computer::resetComputer();
    mapWidth = b.map->map.width;
    mapHeight = b.map->map.height;
    for (int x = 0; x < mapWidth; ++x)
        for (int y = 0; y < mapHeight; ++y)
            grid[x][y].terrain = b.map->map.at(x, y);
    resetOccupancy();
    lastPlayer = 1;
    armyFiles[0] = b.army[0].string();
    armyFiles[1] = b.army[1].string();
    if (!loadArmies()) {
        std::fprintf(stderr, "arena: the armies could not be loaded\n");
        std::exit(1);
    }
    resetCamera(0);
    nextUnitToPlace();
    updateVisibility();
}

// Plays one battle; the computer is player `side`.
Result play(const Battle& b, Opponent against, int side, unsigned seed, int rounds = roundLimit)
{
    setUpBattle(b);
    seedDice(seed);
    Bot bot(against == Opponent::Rush, seed * 7919u + 1);
    for (int t = 0; t < tickLimit && roundNumber < rounds; ++t) {
        const bool computerTurn = currentPlayer == side || against == Opponent::Itself;
        InputSnapshot in = computerTurn ? computer::computerTick() : bot.tick();
        timerTicks = timerTicks + 1;
        runLogicTick(in);
        if ((t & 255) == 0) {
            expireMessages();
            clearSpentSmoke();
        }
        if (roundNumber > 0 && (!armedLeft(0) || !armedLeft(1)))
            break;
    }
    const int other = 1 - side;
    if (std::getenv("ARENA_VERBOSE"))
        std::fprintf(stderr, "%s side %d seed %u: rounds %d, lost %.2f, destroyed %.2f\n", b.map->fileName.c_str(), side,
                     seed, roundNumber, destroyedShare(side), destroyedShare(other));
    if (std::getenv("ARENA_VERBOSE"))
        for (int p : {side, other}) {
            int used = 0;
            for (int s = 0; s < slotsPerPlayer; ++s) {
                const Unit& u = unitAt(p, s);
                if (u.present && !isSupplyUnit(u))
                    used += u.ammoMax[0] - u.ammo[0] + u.ammoMax[1] - u.ammo[1];
            }
            std::fprintf(stderr, "   player %d%s rounds used %d\n", p, p == side ? " (computer)" : "", used);
        }
    if (std::getenv("ARENA_VERBOSE"))
        for (int s = 0; s < slotsPerPlayer; ++s)
            if (unitAt(side, s).present && unitAt(side, s).destroyed)
                std::fprintf(stderr, "   lost %s hull %d fuel %.1f at %d,%d\n", unitAt(side, s).name, unitAt(side, s).hullType, unitAt(side, s).fuel, unitAt(side, s).x, unitAt(side, s).y);
    const bool mineLeft = armedLeft(side), theirsLeft = armedLeft(other);
    if (mineLeft && !theirsLeft)
        return Result::Win;
    if (theirsLeft && !mineLeft)
        return Result::Loss;
    const float dealt = destroyedShare(other), taken = destroyedShare(side);
    if (dealt > taken + 1e-6f)
        return Result::Win;
    if (taken > dealt + 1e-6f)
        return Result::Loss;
    return Result::Draw;
}

// An army of 127 units besides its Head Quarters, from a sample army's types.
assets::SampleArmy enlarged(const assets::SampleArmy& base)
{
    assets::SampleArmy big = base;
    int total = 0;
    for (auto& t : big.army.types) {
        t.unitCount = maxArmyUnits / int(big.army.types.size());
        total += t.unitCount;
    }
    big.army.types[0].unitCount += maxArmyUnits - total;
    return big;
}

} // namespace

int main(int argc, char** argv)
{
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const bool bigOnly = argc > 2 && std::string(argv[2]) == "big";
    const fs::path dir = fs::temp_directory_path() / ("vxm_arena_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<fs::path> armies;
    for (const auto& a : assets::sampleArmies()) {
        std::string error;
        armies.push_back(dir / a.fileName);
        if (!writeArmyFile(armies.back().string(), a.army, error)) {
            std::fprintf(stderr, "arena: %s\n", error.c_str());
            return 1;
        }
    }
    const auto maps = assets::sampleMaps();

    struct Row {
        const char* name;
        Opponent against;
        int win = 0, draw = 0, loss = 0;
    };
    Row rows[] = {{"random", Opponent::Random}, {"rush", Opponent::Rush}, {"itself", Opponent::Itself}};
    const char* only = std::getenv("ARENA_ONLY");
    for (Row& row : rows)
        for (const auto& map : bigOnly || (only && std::string(only) != row.name) ? std::vector<assets::SampleMap>{} : maps)
            for (int seed = 1; seed <= seeds; ++seed)
                for (int side = 0; side < 2; ++side) {
                    // Army pairs of equal points; the computer takes each seat,
                    // and with it each army, in turn.
                    const int pair = (seed - 1) % 2;
                    Battle b{&map, {armies[2 * pair], armies[2 * pair + 1]}};
                    Result r = play(b, row.against, side, unsigned(seed * 101 + side));
                    (r == Result::Win ? row.win : r == Result::Draw ? row.draw : row.loss)++;
                }
    const double worstSmall = computer::thinkingTime().worstPhase;

    std::printf("Computer player in the arena: %d seeds x %zu maps x 2 sides, at most %d rounds\n", seeds,
                maps.size(), roundLimit);
    std::printf("%-8s %5s %5s %5s %7s\n", "against", "wins", "draws", "losses", "win %");
    for (const Row& row : rows) {
        const int n = std::max(1, row.win + row.draw + row.loss);
        std::printf("%-8s %5d %5d %5d %6.1f%%\n", row.name, row.win, row.draw, row.loss, 100.0 * row.win / n);
    }
    std::printf("thinking per phase, sample armies: worst %.2f ms\n", worstSmall / 1000.0);

    // 128 units a side on the largest sample map, the computer on both sides.
    const auto sample = assets::sampleArmies();
    fs::path big[2] = {dir / "big0.vxa", dir / "big1.vxa"};
    for (int i = 0; i < 2; ++i) {
        std::string error;
        if (!writeArmyFile(big[i].string(), enlarged(sample[i]).army, error)) {
            std::fprintf(stderr, "arena: %s\n", error.c_str());
            return 1;
        }
    }
    const assets::SampleMap* largest = &maps[0];
    for (const auto& m : maps)
        if (m.map.width * m.map.height > largest->map.width * largest->map.height)
            largest = &m;
    Battle bigBattle{largest, {big[0], big[1]}};
    play(bigBattle, Opponent::Itself, 0, 7, 4);
    std::printf("thinking per phase, 128 units a side on %s (4 rounds): worst %.2f ms\n", largest->fileName.c_str(),
                computer::thinkingTime().worstPhase / 1000.0);
    fs::remove_all(dir);
    return 0;
}
