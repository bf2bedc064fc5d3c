// The computer player against other players, in seeded headless battles:
// the yardstick every change of the computer is judged by.
//
// Every army plays every army on every map, and each battle is played twice
// with the same seed, the computer on one seat and then on the other (paired
// seeds), so that neither an army, a seat nor a seed favours a side. The round
// limit follows the distance between the start points, so that armies can
// meet; battles in which no unit ever saw an enemy are counted apart and
// neither won nor lost. A battle is won by destroying every armed enemy unit,
// or after the round limit by the larger share of the enemy's points
// destroyed. Each opponent gets one line: wins, draws and losses among the
// battles that met, the win rate (a draw is half a win) with its 95 % Wilson
// interval, the mean points margin (share of the enemy's points destroyed
// minus share of one's own lost, in percent), and how many battles the
// computer won by destroying every enemy gun, with the mean rounds that took
// from the first sight of the enemy.
//
// Opponents: random legal orders; a rush at the enemy that keeps within its
// fuel and fires its best shell; a defender that stands in cover by its start
// point and fires at whatever comes in reach; one who places its units and
// then does nothing but end its phases; "classic", the computer as it
// stood before its levels, frozen in bench/classic; and the computer itself
// at another level.
//
//   aiArena [--armies DIR] [--maps DIR] [--seeds N] [--level easy|normal|hard]
//           [--against random,rush,defender,idle,classic,easy,normal,hard]
//           [--big-only] [--no-big] [--verbose] [--sprt LOW,HIGH] [--sighted]
//           [--jobs N] [--mirrored]
//
// --mirrored fields the same army on both sides (every army against itself,
// both seats, every map): the armies cannot decide those battles, so the win
// rate shows the players' skill alone.
//
// --jobs N plays N battles at a time, each on a thread with a battle of its
// own; the results are the same whatever N (one a core by default).
//
// With --sprt (win rates as fractions, say 0.5,0.7) each opponent's battles
// are played in a shuffled order and stop once Wald's sequential test tells
// a win rate of at least HIGH from one of at most LOW (5 % error each way);
// its verdict follows the opponent's line. Give enough seeds to decide.
//
// With --sighted the computer under test is shown every enemy unit on the
// map, identified, whenever it decides (the rules still see what they see).
// No level may ever do that; it measures what sight is worth, the most any
// better reckoning of the unseen enemy could gain.
//
// The thinking time per phase (processor time) is printed for the sample
// battles and for 128 units a side that start within reach of each other.
#include <allegro.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "assets/sampleData.h"
#include "battle/computer/computer.h"
#include "battle/computer/fields.h"
#include "battle/computer/gunnery.h"
#include "battle/computer/hand.h"
#include "battle/computer/knowledge.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/core/turnFlow.h"
#include "battle/data/armyFile.h"
#include "battle/data/catalogue.h"
#include "battle/data/mapFile.h"
#include "battle/session/session.h"
#include "battle/state/battleState.h"
#include "battle/state/messageLine.h"
#include "bench/classic/computer.h"

using namespace vxm;
namespace fs = std::filesystem;

namespace {

constexpr int tickLimit = 2000000;
constexpr int fightingRounds = 14; // rounds allowed after the slowest army could have crossed
constexpr float fuelReserve = 2.0f;

// ---- what a battle came to ----------------------------------------------------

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

// An enemy unit in the current player's sight: the armies have met.
bool enemyInSight()
{
    for (int e = 0; e < unitTableSize; ++e) {
        const Unit& u = battle().units[e];
        if (e % playerCount != battle().currentPlayer && u.present && u.placed && !u.destroyed && u.visible)
            return true;
    }
    return false;
}

// ---- players that are not the computer --------------------------------------

std::pair<int, int> startOf(int player)
{
    return {int(battle().mapWidth * playerLooks[player].startX), int(battle().mapHeight * playerLooks[player].startY)};
}

float hypotOf(int dx, int dy) { return std::hypot(float(dx), float(dy)); }

bool salvoIn(const Unit& u, int slot)
{
    const int w = computer::weaponOf(u);
    return w >= 0 && validShell(u.shellType[slot]) && u.ammo[slot] >= weaponTypes[w].barrels;
}

// The shell slot a plain gunner takes against a target at `distance`: the
// hardest-hitting round that reaches, smoke never; -1 when none reaches.
int bestShell(const Unit& u, float distance)
{
    const int w = computer::weaponOf(u);
    int best = -1;
    float bestPunch = 0;
    for (int slot = 0; slot < 2; ++slot) {
        const int shell = u.shellType[slot];
        if (!salvoIn(u, slot) || shellTypes[shell].kind == Smoke || !computer::withinReach(w, shell, distance))
            continue;
        const ShellType& s = shellTypes[shell];
        const float punch = s.penetration * s.damage * float(s.roundsPerBarrel);
        if (punch > bestPunch) {
            bestPunch = punch;
            best = slot;
        }
    }
    return best;
}

std::vector<const Unit*> enemiesInSight(int me)
{
    std::vector<const Unit*> seen;
    for (int e = 0; e < unitTableSize; ++e) {
        const Unit& t = battle().units[e];
        if (e % playerCount != me && t.present && t.placed && t.visible && !t.destroyed)
            seen.push_back(&t);
    }
    return seen;
}

// One intent per unit and phase, worked through the computer's hand, so that
// its orders obey the same rules as everybody's.
class Bot {
public:
    enum class Kind { Random, Rush, Defender, Idle };
    Bot(Kind kind, unsigned seed) : kind_(kind), rng_(seed) {}
    InputSnapshot tick()
    {
        if (round_ != battle().roundNumber || phase_ != battle().phase || player_ != battle().currentPlayer) {
            round_ = battle().roundNumber;
            phase_ = battle().phase;
            player_ = battle().currentPlayer;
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
        for (int p = 0; p <= battle().lastPlayer; ++p) {
            if (p == battle().currentPlayer)
                continue;
            auto [sx, sy] = startOf(p);
            const float d = hypotOf(sx - x, sy - y);
            if (d < bestD) {
                bestD = d;
                best = {sx, sy};
            }
        }
        return best;
    }

    void place(int me)
    {
        auto [sx, sy] = startOf(me);
        if (kind_ == Kind::Random || kind_ == Kind::Rush) {
            const int spread = kind_ == Kind::Rush ? 6 : 15;
            hand_.click(sx + pick(2 * spread + 1) - spread, sy + pick(2 * spread + 1) - spread);
            return;
        }
        // Behind a wall towards the enemy if one is near, else on open ground
        // nearest the start point; a refused cell is not tried again.
        auto [ex, ey] = nearestEnemyStart(sx, sy);
        float best = -1e30f;
        int bx = sx, by = sy;
        for (int x = sx - 14; x <= sx + 14; ++x)
            for (int y = sy - 14; y <= sy + 14; ++y) {
                if (!onMap(x, y) || terrainSpeed(battle().grid[x][y].terrain) <= 0 || battle().grid[x][y].unitSlot != -1 ||
                    std::find(tried_.begin(), tried_.end(), std::pair{x, y}) != tried_.end())
                    continue;
                const float d = hypotOf(ex - x, ey - y);
                const int sx1 = x + int(std::lround((ex - x) / std::max(d, 1.0f)));
                const int sy1 = y + int(std::lround((ey - y) / std::max(d, 1.0f)));
                const bool cover = onMap(sx1, sy1) && battle().grid[sx1][sy1].terrain == 4;
                const float score = (cover ? 20.0f : 0.0f) - hypotOf(x - sx, y - sy) - float(pick(3));
                if (score > best) {
                    best = score;
                    bx = x;
                    by = y;
                }
            }
        tried_.push_back({bx, by});
        hand_.click(bx, by);
    }

    bool move(int me, const Unit& u)
    {
        if (hullTypes[u.hullType].moveAllowance == 0 || kind_ == Kind::Defender || kind_ == Kind::Idle)
            return false;
        const int r = hullTypes[u.hullType].moveAllowance;
        if (kind_ == Kind::Random) {
            hand_.move(u.x, u.y, u.x + pick(2 * r + 1) - r, u.y + pick(2 * r + 1) - r);
            return true;
        }
        // The rush: the nearest enemy in sight, else the nearest start point,
        // never spending the fuel it needs to go on next turn.
        const float budget = std::min(std::floor(float(r) - u.moveUsed), u.fuel - u.moveUsed - fuelReserve);
        if (budget < 1.0f)
            return false;
        computer::KnownMap known;
        computer::buildKnownMap(me, known);
        auto [gx, gy] = nearestEnemyStart(u.x, u.y);
        float nearest = 1e9f;
        for (const Unit* t : enemiesInSight(me))
            if (hypotOf(t->x - u.x, t->y - u.y) < nearest) {
                nearest = hypotOf(t->x - u.x, t->y - u.y);
                gx = t->x;
                gy = t->y;
            }
        const auto cells = computer::reachableCells(u.x, u.y, budget, hullTypes[u.hullType].hover, known);
        const computer::Reach* best = nullptr;
        for (const auto& c : cells)
            if (!best || hypotOf(c.x - gx, c.y - gy) < hypotOf(best->x - gx, best->y - gy))
                best = &c;
        if (!best || (best->x == u.x && best->y == u.y))
            return false;
        hand_.move(u.x, u.y, best->x, best->y);
        return true;
    }

    bool fire(int me, const Unit& u)
    {
        if (computer::weaponOf(u) < 0 || u.hasActed || kind_ == Kind::Idle)
            return false;
        const auto seen = enemiesInSight(me);
        if (kind_ == Kind::Random) {
            if (!seen.empty() && pick(2)) {
                const Unit* t = seen[pick(int(seen.size()))];
                hand_.altClick(u.x, u.y, t->x, t->y, pick(2));
            } else {
                hand_.altClick(u.x, u.y, u.x + pick(21) - 10, u.y + pick(21) - 10, pick(2));
            }
            return true;
        }
        // The nearest enemy that one of its shells reaches, with the best of them.
        const Unit* target = nullptr;
        int slot = -1;
        float nearest = 1e9f;
        for (const Unit* t : seen) {
            const float d = hypotOf(t->x - u.x, t->y - u.y);
            const int s = bestShell(u, computer::orderDistance(t->x - u.x, t->y - u.y));
            if (s >= 0 && d < nearest) {
                nearest = d;
                target = t;
                slot = s;
            }
        }
        if (!target)
            return false;
        hand_.altClick(u.x, u.y, target->x, target->y, u.shellSlot != slot);
        return true;
    }

    void decide()
    {
        const int me = battle().currentPlayer;
        if (battle().phase == PlacementPhase) {
            place(me);
            return;
        }
        while (!queue_.empty()) {
            const int s = queue_.front();
            queue_.erase(queue_.begin());
            const Unit& u = unitAt(me, s);
            if (!u.present || !u.placed || u.destroyed)
                continue;
            if (battle().phase == MovementPhase ? move(me, u) : battle().phase == AttackPhase && fire(me, u))
                return;
        }
        hand_.waitForProjectiles();
        hand_.endPhase();
    }

    Kind kind_;
    std::mt19937 rng_;
    computer::OrderHand hand_;
    std::vector<int> queue_;
    std::vector<std::pair<int, int>> tried_;
    int round_ = -1, phase_ = -1, player_ = -1;
};

// ---- the opponents ------------------------------------------------------------

enum class Opponent { Random, Rush, Defender, Idle, Classic, Easy, Normal, Hard };

struct OpponentName {
    const char* name;
    Opponent kind;
};
constexpr OpponentName opponentNames[] = {
    {"random", Opponent::Random}, {"rush", Opponent::Rush},     {"defender", Opponent::Defender},
    {"idle", Opponent::Idle},     {"classic", Opponent::Classic}, {"easy", Opponent::Easy},
    {"normal", Opponent::Normal}, {"hard", Opponent::Hard},
};

ComputerLevel levelFor(Opponent o)
{
    return o == Opponent::Easy ? EasyLevel : o == Opponent::Hard ? HardLevel : NormalLevel;
}

// Whoever sits at the opponent's seat: its input for the current player.
std::function<InputSnapshot()> opponentSeat(Opponent o, unsigned seed)
{
    switch (o) {
    case Opponent::Random:
    case Opponent::Rush:
    case Opponent::Defender:
    case Opponent::Idle: {
        const Bot::Kind k = o == Opponent::Random ? Bot::Kind::Random
                            : o == Opponent::Rush ? Bot::Kind::Rush
                            : o == Opponent::Idle ? Bot::Kind::Idle
                                                  : Bot::Kind::Defender;
        auto bot = std::make_shared<Bot>(k, seed);
        return [bot] { return bot->tick(); };
    }
    case Opponent::Classic: return [] { return classic::computerTick(); };
    default: return [] { return computer::computerTick(); };
    }
}

// ---- one battle ---------------------------------------------------------------

struct Fixture {
    std::string map;     // a file name in the arena's maps folder
    std::string army[2]; // army file paths, seat 0 and seat 1
};

struct Outcome {
    enum Result { Win, Draw, Loss } result = Draw;
    bool met = false;
    float margin = 0; // share of the enemy destroyed minus own share lost
    int rounds = 0;
    int metRound = -1;
    bool decided = false; // one side lost every armed unit
};

// Rounds for the slowest mobile army to cross between the start points, and
// then some to fight.
int roundLimitFor()
{
    auto [ax, ay] = startOf(0);
    auto [bx, by] = startOf(1);
    int slowest = 1000;
    for (int p = 0; p < 2; ++p) {
        int fastest = 0;
        for (int s = 0; s < slotsPerPlayer; ++s) {
            const Unit& u = unitAt(p, s);
            if (u.present && validHull(u.hullType) && computer::weaponOf(u) >= 0)
                fastest = std::max(fastest, int(hullTypes[u.hullType].moveAllowance));
        }
        if (fastest > 0)
            slowest = std::min(slowest, fastest);
    }
    if (slowest == 1000)
        slowest = 4;
    // Grass costs one a cell; a unit keeps fuel back and turns: count two
    // thirds of its allowance a round.
    const float perRound = std::max(2.0f, slowest * 2.0f / 3.0f);
    return int(std::ceil(hypotOf(ax - bx, ay - by) / perRound)) + fightingRounds;
}

bool startBattle(const Fixture& b, uint32_t seed, uint32_t computers)
{
    session::BattleSetup setup;
    setup.map = b.map;
    setup.armies = {b.army[0], b.army[1]};
    setup.computerPlayers = computers;
    std::string error;
    classic::resetComputer();
    if (!session::startBattle(setup, seed, error)) {
        std::fprintf(stderr, "arena: %s (%s, %s, %s)\n", error.c_str(), b.map.c_str(), b.army[0].c_str(),
                     b.army[1].c_str());
        return false;
    }
    return true;
}

// The computer's thinking over every battle played (each start clears its own).
computer::ThinkingTime thinkingSoFar;
std::mutex thinkingMutex;

void addThinking(const computer::ThinkingTime& t)
{
    std::lock_guard lock(thinkingMutex);
    thinkingSoFar.worstPhase = std::max(thinkingSoFar.worstPhase, t.worstPhase);
    thinkingSoFar.worstTick = std::max(thinkingSoFar.worstTick, t.worstTick);
    thinkingSoFar.totalPhases += t.totalPhases;
    thinkingSoFar.phases += t.phases;
}

// The computer's decision for the next tick, as it would take it with every
// enemy unit in sight: the view's flags are set for the decision alone and
// put back before the rules run the tick.
InputSnapshot decideSighted()
{
    std::array<std::pair<bool, bool>, unitTableSize> view;
    for (int e = 0; e < unitTableSize; ++e) {
        Unit& u = battle().units[e];
        view[e] = {u.visible, u.identified};
        if (e % playerCount != battle().currentPlayer && u.present && u.placed)
            u.visible = u.identified = true;
    }
    const InputSnapshot in = computer::computerTick();
    for (int e = 0; e < unitTableSize; ++e)
        std::tie(battle().units[e].visible, battle().units[e].identified) = view[e];
    return in;
}

// Plays one battle, the computer at `level` on seat `side`.
Outcome play(const Fixture& b, ComputerLevel level, Opponent against, int side, uint32_t seed, bool verbose, bool sighted)
{
    Outcome out;
    if (!startBattle(b, seed, 0))
        std::exit(1);
    computer::setLevel(side, level);
    if (against >= Opponent::Easy)
        computer::setLevel(1 - side, levelFor(against));
    auto other = opponentSeat(against, seed * 7919u + 1);
    const int limit = roundLimitFor();
    int turns = 0;
    for (int t = 0; t < tickLimit && battle().roundNumber <= limit; ++t) {
        const InputSnapshot in = battle().currentPlayer != side ? other() : sighted ? decideSighted() : computer::computerTick();
        timerTicks = timerTicks + 1;
        const TickOutcome o = runLogicTick(in);
        if (o.turnPassed)
            session::beginTurn(seed * 2654435761u + uint32_t(++turns));
        if ((t & 63) == 0) {
            expireMessages();
            if (!out.met && battle().roundNumber > 0 && battle().phase != PlacementPhase && enemyInSight()) {
                out.met = true;
                out.metRound = battle().roundNumber;
            }
        }
        if (battle().roundNumber > 0 && (!armedLeft(0) || !armedLeft(1)))
            break;
    }
    addThinking(computer::thinkingTime());
    const int opp = 1 - side;
    const float dealt = destroyedShare(opp), taken = destroyedShare(side);
    out.met = out.met || dealt > 0 || taken > 0;
    out.margin = dealt - taken;
    out.rounds = battle().roundNumber;
    const bool mineLeft = armedLeft(side), theirsLeft = armedLeft(opp);
    out.decided = mineLeft != theirsLeft;
    if (mineLeft != theirsLeft)
        out.result = mineLeft ? Outcome::Win : Outcome::Loss;
    else
        out.result = dealt > taken + 1e-6f ? Outcome::Win : taken > dealt + 1e-6f ? Outcome::Loss : Outcome::Draw;
    if (verbose)
        std::fprintf(stderr,
                     "%-18s %-12s %-12s seat %d seed %u: %s%s rounds %d/%d, dealt %.2f, lost %.2f, "
                     "thinking worst phase %.1f ms, tick %.1f ms\n",
                     b.map.c_str(), fs::path(b.army[0]).stem().c_str(), fs::path(b.army[1]).stem().c_str(), side, seed,
                     out.result == Outcome::Win ? "win" : out.result == Outcome::Loss ? "loss" : "draw",
                     out.met ? "" : " (never met)", out.rounds, limit, dealt, taken,
                     computer::thinkingTime().worstPhase / 1000, computer::thinkingTime().worstTick / 1000);
    return out;
}

// ---- figures ------------------------------------------------------------------

struct Tally {
    int win = 0, draw = 0, loss = 0, apart = 0;
    double margin = 0;
    int wipedOut = 0, roundsToWipe = 0; // wins by destroying every enemy gun, and rounds from contact
    void add(const Outcome& o)
    {
        if (!o.met) {
            ++apart;
            return;
        }
        (o.result == Outcome::Win ? win : o.result == Outcome::Draw ? draw : loss)++;
        margin += o.margin;
        if (o.result == Outcome::Win && o.decided && o.metRound >= 0) {
            ++wipedOut;
            roundsToWipe += o.rounds - o.metRound;
        }
    }
    int met() const { return win + draw + loss; }
};

// Wilson's 95 % interval of a share `p` of `n` trials.
std::pair<double, double> wilson(double p, int n)
{
    if (n == 0)
        return {0, 1};
    const double z = 1.96, z2 = z * z;
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z * std::sqrt(p * (1 - p) / n + z2 / (4.0 * n * n)) / (1 + z2 / n);
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

void printRow(const char* name, const Tally& t)
{
    const int n = t.met();
    const double rate = n ? (t.win + 0.5 * t.draw) / n : 0;
    auto [lo, hi] = wilson(rate, n);
    std::printf("%-9s %5d %5d %5d %6d %7.1f%%  [%5.1f%%, %5.1f%%] %+8.1f%%  %5d %6.1f\n", name, t.win, t.draw, t.loss,
                t.apart, 100 * rate, 100 * lo, 100 * hi, n ? 100 * t.margin / n : 0.0, t.wipedOut,
                t.wipedOut ? double(t.roundsToWipe) / t.wipedOut : 0.0);
}

// Wald's sequential test of "the win rate is at least `high`" against "it is
// at most `low`", 5 % error each way: a comparison stops as soon as the
// battles so far decide it. A draw counts half a win, as in the table.
struct Sequential {
    double low = 0, high = 0;
    double llr = 0;
    int battles = 0;
    static constexpr double error = 0.05;
    bool active() const { return high > low; }
    double upper() const { return std::log((1 - error) / error); }
    double lower() const { return std::log(error / (1 - error)); }
    void add(const Outcome& o)
    {
        if (!o.met)
            return;
        const double score = o.result == Outcome::Win ? 1.0 : o.result == Outcome::Draw ? 0.5 : 0.0;
        llr += score * std::log(high / low) + (1 - score) * std::log((1 - high) / (1 - low));
        ++battles;
    }
    bool decided() const { return active() && (llr >= upper() || llr <= lower()); }
    void print() const
    {
        if (!active())
            return;
        const char* verdict = llr >= upper()   ? "at least %.0f%%: accepted"
                              : llr <= lower() ? "at least %.0f%%: rejected (at most %.0f%%)"
                                               : "at least %.0f%%: undecided";
        std::printf("          sequential test, win rate ");
        std::printf(verdict, 100 * high, 100 * low);
        std::printf(" after %d battles that met (LLR %+.2f, bounds %.2f and %+.2f)\n", battles, llr, lower(), upper());
    }
};

// ---- set-up -------------------------------------------------------------------

struct ArenaOptions {
    std::string armies, maps;
    int seeds = 1;
    ComputerLevel level = NormalLevel;
    std::vector<Opponent> against{Opponent::Random, Opponent::Rush, Opponent::Defender, Opponent::Classic};
    bool big = true, bigOnly = false, verbose = false, sighted = false, mirrored = false;
    double sprtLow = 0, sprtHigh = 0; // the sequential test's two win rates; none when equal
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
};

bool parseLevel(const std::string& s, ComputerLevel& out)
{
    for (const auto& n : opponentNames)
        if (s == n.name && n.kind >= Opponent::Easy) {
            out = levelFor(n.kind);
            return true;
        }
    return false;
}

bool parseOptions(int argc, char** argv, ArenaOptions& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--armies" && hasValue)
            o.armies = argv[++i];
        else if (a == "--maps" && hasValue)
            o.maps = argv[++i];
        else if (a == "--seeds" && hasValue)
            o.seeds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--level" && hasValue) {
            if (!parseLevel(argv[++i], o.level))
                return false;
        } else if (a == "--against" && hasValue) {
            o.against.clear();
            std::string list = argv[++i];
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t end = std::min(list.find(',', start), list.size());
                const std::string name = list.substr(start, end - start);
                auto it = std::find_if(std::begin(opponentNames), std::end(opponentNames),
                                       [&](const OpponentName& n) { return name == n.name; });
                if (it == std::end(opponentNames))
                    return false;
                o.against.push_back(it->kind);
                start = end + 1;
            }
        } else if (a == "--no-big")
            o.big = false;
        else if (a == "--big-only")
            o.bigOnly = true;
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--sighted")
            o.sighted = true;
        else if (a == "--mirrored")
            o.mirrored = true;
        else if (a == "--jobs" && hasValue)
            o.jobs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--sprt" && hasValue) {
            if (std::sscanf(argv[++i], "%lf,%lf", &o.sprtLow, &o.sprtHigh) != 2 || !(o.sprtLow > 0) ||
                !(o.sprtLow < o.sprtHigh) || !(o.sprtHigh < 1))
                return false;
        } else
            return false;
    }
    return true;
}

struct Pairing {
    Fixture fixture;
    uint32_t seed;
};

// Both seats of pairings [first, last), in order, on opt.jobs threads. Each
// battle is played on a battle of its own, so that no battle can tell which
// thread played it or what that thread played before.
std::vector<Outcome> playPairings(const std::vector<Pairing>& pairings, std::size_t first, std::size_t last,
                                  Opponent against, const ArenaOptions& opt)
{
    std::vector<Outcome> played(2 * (last - first));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < played.size();) {
            const Pairing& p = pairings[first + i / 2];
            auto own = std::make_unique<Battle>();
            BattleScope bound(*own);
            played[i] = play(p.fixture, opt.level, against, static_cast<int>(i % 2), p.seed, opt.verbose, opt.sighted);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < opt.jobs; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    return played;
}

std::vector<fs::path> filesIn(const std::string& dir, const char* extension)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (e.is_regular_file() && ext == extension)
            out.push_back(fs::absolute(e.path()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An army of 127 units besides its Head Quarters, from a sample army's types.
ArmyFile enlarged(ArmyFile army)
{
    int total = 0;
    for (auto& t : army.types) {
        t.unitCount = maxArmyUnits / int(army.types.size());
        total += t.unitCount;
    }
    army.types[0].unitCount += maxArmyUnits - total;
    return army;
}

// Open grass just big enough for two placement zones, so that 128 units a
// side stand within reach of each other from the first round.
MapData contactMap()
{
    MapData m;
    m.width = m.height = 48;
    m.cells.assign(std::size_t(m.width) * m.height, 0);
    for (int x = 6; x < 42; x += 9)
        for (int y = 20; y < 28; ++y)
            if (y % 4 != 0)
                m.cells[std::size_t(x) * m.height + y] = 4; // a few walls to take cover behind
    return m;
}

// Thinking time of the computer on both sides of 128 units each in contact.
void bigBattle(const fs::path& dir, ComputerLevel level)
{
    const auto sample = assets::sampleArmies();
    std::string error;
    Fixture b{"Contact.vxt", {(dir / "big0.vxa").string(), (dir / "big1.vxa").string()}};
    for (int i = 0; i < 2; ++i)
        if (!writeArmyFile(b.army[i], enlarged(sample[i == 0 ? 0 : 2].army), error)) {
            std::fprintf(stderr, "arena: %s\n", error.c_str());
            std::exit(1);
        }
    if (!writeMapFile((dir / "basevxm" / "maps" / b.map).string(), contactMap(), error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        std::exit(1);
    }
    if (!startBattle(b, 7, 3))
        std::exit(1);
    computer::setLevel(0, level);
    computer::setLevel(1, level);
    computer::resetThinkingTime();
    int turns = 0;
    for (int t = 0; t < tickLimit && battle().roundNumber <= 5; ++t) {
        const TickOutcome o = runLogicTick(computer::computerTick());
        timerTicks = timerTicks + 1;
        if (o.turnPassed)
            session::beginTurn(uint32_t(++turns));
        if ((t & 63) == 0)
            expireMessages();
    }
    const computer::ThinkingTime tt = computer::thinkingTime();
    std::printf("thinking per phase, 128 units a side in contact (48 x 48, 5 rounds, lost %.0f%% / %.0f%%): "
                "mean %.1f ms, worst %.1f ms over %d phases; longest tick %.1f ms\n",
                100 * destroyedShare(0), 100 * destroyedShare(1), tt.phases ? tt.totalPhases / tt.phases / 1000 : 0.0,
                tt.worstPhase / 1000, tt.phases, tt.worstTick / 1000);
}

const char* levelName(ComputerLevel l)
{
    return l == EasyLevel ? "easy" : l == HardLevel ? "hard" : "normal";
}

} // namespace

int main(int argc, char** argv)
{
    ArenaOptions opt;
    if (!parseOptions(argc, argv, opt)) {
        std::fprintf(stderr, "usage: aiArena [--armies DIR] [--maps DIR] [--seeds N] [--level easy|normal|hard]\n"
                             "               [--against random,rush,defender,idle,classic,easy,normal,hard]\n"
                             "               [--big-only] [--no-big] [--verbose] [--sprt LOW,HIGH] [--sighted]\n"
                             "               [--jobs N] [--mirrored]\n");
        return 2;
    }
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    // The battle finds its maps in basevxm/maps of its working folder.
    const fs::path dir = fs::temp_directory_path() / ("vxm_arena_" + std::to_string(::getpid()));
    fs::create_directories(dir / "basevxm" / "maps");
    std::vector<fs::path> armies = opt.armies.empty() ? std::vector<fs::path>{} : filesIn(opt.armies, ".vxa");
    if (opt.armies.empty())
        for (const auto& a : assets::sampleArmies()) {
            std::string error;
            armies.push_back(dir / a.fileName);
            if (!writeArmyFile(armies.back().string(), a.army, error)) {
                std::fprintf(stderr, "arena: %s\n", error.c_str());
                return 1;
            }
        }
    std::vector<std::string> maps;
    if (opt.maps.empty()) {
        for (const auto& m : assets::sampleMaps()) {
            std::string error;
            if (!writeMapFile((dir / "basevxm" / "maps" / m.fileName).string(), m.map, error)) {
                std::fprintf(stderr, "arena: %s\n", error.c_str());
                return 1;
            }
            maps.push_back(m.fileName);
        }
    } else {
        for (const fs::path& m : filesIn(opt.maps, ".vxt")) {
            fs::copy_file(m, dir / "basevxm" / "maps" / m.filename(), fs::copy_options::overwrite_existing);
            maps.push_back(m.filename().string());
        }
    }
    if (armies.empty() || maps.empty()) {
        std::fprintf(stderr, "arena: no armies (.vxa) or no maps (.vxt) found\n");
        return 1;
    }
    fs::current_path(dir);

    if (!opt.bigOnly) {
        std::printf("The computer (%s%s) in the arena: %zu maps x %zu x %zu armies x %d seeds x 2 seats\n",
                    levelName(opt.level),
                    opt.sighted ? ", shown every enemy unit" : opt.mirrored ? ", mirrored armies" : "", maps.size(), armies.size(),
                    opt.mirrored ? std::size_t{1} : armies.size(), opt.seeds);
        std::printf("%-9s %5s %5s %5s %6s %8s  %-16s %9s  %5s %6s\n", "against", "wins", "draws", "losses", "apart",
                    "win", "95% interval", "margin", "wiped", "rounds");
        std::vector<Pairing> pairings;
        for (int seed = 1; seed <= opt.seeds; ++seed)
            for (const std::string& map : maps)
                for (const fs::path& a : armies)
                    for (const fs::path& b : armies)
                        if (!opt.mirrored || a == b)
                            pairings.push_back({{map, {a.string(), b.string()}}, uint32_t(seed)});
        // A test that may stop early must not stop on one map or one army:
        // the pairings come in an order shuffled once, the same every run.
        if (opt.sprtHigh > opt.sprtLow)
            std::shuffle(pairings.begin(), pairings.end(), std::mt19937(20));
        for (Opponent against : opt.against) {
            Tally tally;
            Sequential test{opt.sprtLow, opt.sprtHigh};
            // In batches, taken in pairing order, so that a sequential test
            // stops where it would one battle at a time.
            const std::size_t batch = static_cast<std::size_t>(opt.jobs) * 4;
            for (std::size_t first = 0; first < pairings.size() && !test.decided(); first += batch) {
                const std::size_t last = std::min(pairings.size(), first + batch);
                const std::vector<Outcome> played = playPairings(pairings, first, last, against, opt);
                for (std::size_t i = 0; i < played.size() && !test.decided(); i += 2)
                    for (int side = 0; side < 2; ++side) {
                        tally.add(played[i + side]);
                        test.add(played[i + side]);
                    }
            }
            const char* name = std::find_if(std::begin(opponentNames), std::end(opponentNames),
                                            [&](const OpponentName& n) { return n.kind == against; })->name;
            printRow(name, tally);
            test.print();
            std::fflush(stdout);
        }
        const computer::ThinkingTime tt = thinkingSoFar;
        std::printf("thinking per phase in these battles: mean %.2f ms, worst %.2f ms over %d phases; longest tick %.2f ms\n",
                    tt.phases ? tt.totalPhases / tt.phases / 1000 : 0.0, tt.worstPhase / 1000, tt.phases,
                    tt.worstTick / 1000);
    }
    if (opt.big)
        bigBattle(dir, opt.level);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return 0;
}
