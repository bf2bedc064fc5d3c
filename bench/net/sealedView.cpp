// Sealed fog on the benchmark battle (eight armies crowded round the map's
// middle): player 0 plays a turn (a unit drives, then fires until its shells
// have landed, the pointer moving all the while), and after every tick the
// server would make all eight armies' views and encode them, and each
// program would decode its frame and build its viewed battle.
//
// Printed: the rules' own tick (the reference), the filter, the encoder, the
// decoder and the viewed battle, each per tick; the server's whole cost a
// tick (rules and eight views) with its 99th percentile; and the bytes a
// second each program receives, against the bytes a second today's relay
// sends each program for the same ticks (one Ticks frame a tick). TLS adds
// the same few bytes a frame to both.
//
//   sealedView [turns]     5 turns played by default
// The mover's unit drives one or two cells, wherever the crowd leaves room.
#include <allegro.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/data/catalogue.h"
#include "battle/record/turnRecord.h"
#include "battle/simulation/dice.h"
#include "battle/simulation/visibility.h"
#include "battle/state/soundDoor.h"
#include "benchBattleSetup.h"
#include "net/protocol.h"
#include "net/sealed/armyFilter.h"
#include "net/sealed/viewFrame.h"
#include "net/sealed/viewedBattle.h"

using namespace vxm;
using namespace vxm::sealed;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ticksPerSecond = 20;
constexpr int idleTicksAfter = 100; // the player looks on after the shells land

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The mover's unit, the cell it drives to and the enemy it fires at.
struct Plan {
    int slot = -1;
    int toX = 0, toY = 0;
    int targetX = 0, targetY = 0;
};

bool freeCell(int x, int y) { return onMap(x, y) && battle().grid[x][y].unitSlot == -1 && terrainSpeed(battle().grid[x][y].terrain) > 0; }

Plan makePlan()
{
    Plan plan;
    const int steps[][2] = {{0, -2}, {0, 2}, {2, 0}, {-2, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, 0}};
    for (const auto& d : steps)
        for (int slot = 1; slot < slotsPerPlayer && plan.slot < 0; ++slot) {
            const Unit& u = unitAt(0, slot);
            if (u.present && u.placed && !u.destroyed && !isSupplyUnit(u) && u.shellType[0] >= 0 && u.ammo[0] > 0 &&
                freeCell(u.x + d[0], u.y + d[1]) && freeCell(u.x + d[0] / 2, u.y + d[1] / 2))
                plan = {slot, u.x + d[0], u.y + d[1], 0, 0};
        }
    float nearest = 1e9f;
    for (int e = 0; e < unitTableSize; ++e) {
        const Unit& t = battle().units[e];
        if (e % playerCount == 0 || !t.present || !t.placed || t.destroyed)
            continue;
        const float d = std::hypot(float(t.x - plan.toX), float(t.y - plan.toY));
        if (d > 2.0f && d < nearest) {
            nearest = d;
            plan.targetX = t.x;
            plan.targetY = t.y;
        }
    }
    return plan;
}

// The turn's input, tick by tick: select, drive, end the movement phase,
// fire, then look on; the pointer moves a pixel every tick, as a player's does.
std::vector<InputSnapshot> turnInputs(const Plan& plan, int driveTicks, int flightTicks)
{
    std::vector<InputSnapshot> in;
    auto add = [&](InputSnapshot s) {
        s.mouseX = 200 + static_cast<int>(in.size() % 200);
        in.push_back(s);
    };
    const Unit& u = unitAt(0, plan.slot);
    for (const InputSnapshot& s : clickInputs(u.x, u.y))
        add(s);
    InputSnapshot alt;
    alt.alt = true;
    alt.cursorX = plan.toX;
    alt.cursorY = plan.toY;
    add(alt);
    add({});
    for (const InputSnapshot& s : clickInputs(plan.toX, plan.toY, true))
        add(s);
    for (int i = 0; i < driveTicks; ++i)
        add({});
    InputSnapshot f9;
    f9.keyF9 = true;
    add(f9);
    add({});
    for (const InputSnapshot& s : clickInputs(plan.targetX, plan.targetY, false, true))
        add(s);
    for (int i = 0; i < flightTicks + idleTicksAfter; ++i)
        add({});
    return in;
}

struct Costs {
    std::vector<double> rules, filter, encode, decode, apply, serverTick;
    std::vector<std::size_t> bytes[playerCount];
    std::size_t wholeBytes[playerCount] = {};
};

struct ProgramEnd {
    explicit ProgramEnd(int army) : filter(army) {}
    ArmyFilter filter;
    ArmyView sent, held;
    bool started = false;
    std::unique_ptr<ViewedBattle> viewed = std::make_unique<ViewedBattle>();
};

void playTurn(const Battle& start, const std::vector<InputSnapshot>& inputs, Costs& costs)
{
    auto b = std::make_unique<Battle>(start);
    BattleScope scope(*b);
    seedDice(12345);
    std::vector<SoundHeard> heard;
    connectSoundDoor([&](const char* sample, float x, float h, float y) { heard.push_back({sample, x, h, y}); });
    TickFacts facts;
    std::vector<std::unique_ptr<ProgramEnd>> ends;
    for (int p = 0; p <= start.lastPlayer; ++p)
        ends.push_back(std::make_unique<ProgramEnd>(p));
    for (std::size_t t = 0; t <= inputs.size(); ++t) {
        heard.clear();
        const Clock::time_point t0 = Clock::now();
        if (t > 0) // view 0 is the join: the whole view before the first tick
            runLogicTick(inputs[t - 1]);
        const Clock::time_point t1 = Clock::now();
        facts = readTick(*b, heard, &facts);
        Clock::duration filtering = Clock::now() - t1, encoding{}, decoding{}, applying{};
        for (auto& end : ends) {
            const Clock::time_point a = Clock::now();
            ArmyView v = end->filter.view(*b, facts);
            const Clock::time_point c = Clock::now();
            const FrameBytes frame = encodeViewFrame(end->started ? &end->sent : nullptr, v);
            const Clock::time_point d = Clock::now();
            std::string error;
            std::optional<ArmyView> got = decodeViewFrame(frame.data(), frame.size(), end->started ? &end->held : nullptr, error);
            const Clock::time_point e = Clock::now();
            if (got)
                end->viewed->apply(*got);
            const Clock::time_point f = Clock::now();
            if (!got || !(*got == v)) {
                std::fprintf(stderr, "army %d's view %u did not come through: %s\n", v.army, v.sequence, error.c_str());
                std::exit(1);
            }
            filtering += c - a;
            encoding += d - c;
            decoding += e - d;
            applying += f - e;
            if (end->started)
                costs.bytes[v.army].push_back(frame.size() + net::frameHeaderSize);
            else
                costs.wholeBytes[v.army] = frame.size();
            end->sent = std::move(v);
            end->held = std::move(*got);
            end->started = true;
        }
        if (t == 0)
            continue;
        costs.rules.push_back(microseconds(t1 - t0));
        const double armies = static_cast<double>(ends.size());
        costs.filter.push_back(microseconds(filtering) / armies);
        costs.encode.push_back(microseconds(encoding) / armies);
        costs.decode.push_back(microseconds(decoding) / armies);
        costs.apply.push_back(microseconds(applying) / armies);
        costs.serverTick.push_back(microseconds(t1 - t0 + filtering + encoding));
    }
    connectSoundDoor(nullptr);
}

double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// What the relay sends each program for the same ticks: one Ticks frame a tick.
double relayBytesPerSecond(const std::vector<InputSnapshot>& inputs)
{
    std::size_t bytes = 0;
    for (std::size_t t = 0; t < inputs.size(); ++t)
        bytes += net::encodeFrame(net::Ticks{7, static_cast<int64_t>(t), 1, encodeTicks({TickRun{1, inputs[t]}})}).size();
    return static_cast<double>(bytes) * ticksPerSecond / static_cast<double>(inputs.size());
}

// The same battle with only the first `armies` players' units left: a
// typical net game is two armies, not eight.
std::unique_ptr<Battle> firstArmies(const Battle& whole, int armies)
{
    auto b = std::make_unique<Battle>(whole);
    for (int e = 0; e < unitTableSize; ++e) {
        Unit& u = b->units[e];
        if (e % playerCount < armies || !u.present)
            continue;
        if (u.placed)
            b->grid[u.x][u.y].unitSlot = -1;
        u = Unit{};
    }
    b->lastPlayer = armies - 1;
    return b;
}

void report(const Battle& start, const std::vector<InputSnapshot>& inputs, int turns)
{
    Costs costs;
    for (int i = 0; i < turns; ++i)
        playTurn(start, inputs, costs);
    const int armies = start.lastPlayer + 1;
    int units = 0;
    for (const Unit& u : start.units)
        units += u.present && u.placed;
    std::printf("\n%d armies, %d units on the map, %zu ticks a turn, %d turns\n", armies, units, inputs.size(), turns);
    std::printf("per tick, mean (us):  rules %.1f | per army: filter %.1f  encode %.1f  decode %.1f  viewed battle %.1f\n",
                mean(costs.rules), mean(costs.filter), mean(costs.encode), mean(costs.decode), mean(costs.apply));
    std::printf("server per tick, rules + %d views (us): mean %.1f  p99 %.1f  (%.1f x the rules alone)\n", armies,
                mean(costs.serverTick), percentile(costs.serverTick, 0.99), mean(costs.serverTick) / mean(costs.rules));
    std::printf("sealed turns one core keeps at %d ticks a second: %.0f\n", ticksPerSecond,
                1e6 / (ticksPerSecond * mean(costs.serverTick)));
    const double relay = relayBytesPerSecond(inputs);
    std::printf("bytes a second to each program: relay %.0f\n", relay);
    for (int p = 0; p < armies; ++p) {
        double sum = 0;
        for (std::size_t n : costs.bytes[p])
            sum += static_cast<double>(n);
        const double perSecond = sum * ticksPerSecond / static_cast<double>(costs.bytes[p].size());
        std::printf("  army %d%s: sealed %.0f (%.2f x the relay), the whole view at a join %zu bytes\n", p,
                    p == 0 ? " (mover)" : "", perSecond, perSecond / relay, costs.wholeBytes[p]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::filesystem::current_path(VXM_RUN_DIR);
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    logCreate((std::filesystem::temp_directory_path() / "vxm_sealed_view.log").string());
    bench::BenchBattle made;
    std::string error;
    if (!bench::setUpBenchBattle(made, error)) {
        std::fprintf(stderr, "sealedView: %s\n", error.c_str());
        return 1;
    }
    updateVisibility();
    const Plan plan = makePlan();
    if (plan.slot < 0) {
        std::fprintf(stderr, "sealedView: player 0 has no armed unit with room to drive\n");
        return 1;
    }
    const std::vector<InputSnapshot> inputs = turnInputs(plan, 40, 60);
    std::printf("the benchmark battle; player 0's unit in slot %d drives to %d, %d and fires at %d, %d\n", plan.slot,
                plan.toX, plan.toY, plan.targetX, plan.targetY);
    report(battle(), inputs, turns);
    report(*firstArmies(battle(), 2), inputs, turns);
    return 0;
}
