// vxm_soak: a long headless battle of eight armies on the 256 x 256 map,
// every army played by the computer (or, with --random, by random legal
// orders given through the same input snapshots as a player's clicks and
// keys). After every turn the state goes through an e-mail save and load and
// must come back byte for byte, extra blocks included. A battle that is won,
// or that sees no loss for twenty rounds, is followed by a new one. Prints
// turns per second, peak resident memory and the first difference it finds;
// under the sanitizer build any report ends the run. With an X display it then lets the battle program itself play on
// from where the soak stopped, eight computers on the same map, and prints
// the program's peak resident memory: what a player's machine must hold.
//
// Usage: vxm_soak [--turns N] [--seed S] [--run-dir DIR] [--map NAME] [--random 1]
//                 [--vxm PATH] [--vxm-seconds S]
#include <allegro.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "battle/computer/computer.h"
#include "battle/core/battleFiles.h"
#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/outcome.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/state/messageLine.h"
#include "battle/core/orders.h"
#include "battle/core/turnFlow.h"
#include "battle/record/replay.h"
#include "battle/session/session.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"
#include "battleProgramCheck.h"

using namespace vxm;

namespace {

struct SoakOptions {
    long turns = 1000;
    unsigned seed = 1;
    std::string runDir = VXM_RUN_DIR;
    std::string map = "Battlefield.vxt";
    bool randomOrders = false;
#ifdef VXM_BINARY
    std::string vxm = VXM_BINARY;
#else
    std::string vxm;
#endif
    int vxmSeconds = 30;
};

// A tick of the real logic with a hand-built snapshot; the cursor cell is
// what picking would have found under the pointer.
long ticks = 0;
bool turnPassed = false;

// A tick of the real logic with a hand-built snapshot; the cursor cell is
// what picking would have found under the pointer. Messages expire as the
// frame would let them.
void tick(const InputSnapshot& in)
{
    timerTicks = timerTicks + 1;
    turnPassed = runLogicTick(in).turnPassed || turnPassed;
    if ((++ticks & 63) == 0)
        expireMessages();
}

void click(int cx, int cy, bool ctrl = false, bool alt = false)
{
    for (const InputSnapshot& in : clickInputs(cx, cy, ctrl, alt))
        tick(in);
    InputSnapshot rest;
    rest.cursorX = cx;
    rest.cursorY = cy;
    tick(rest);
}

void pressF9()
{
    InputSnapshot in;
    in.keyF9 = true;
    tick(in);
    tick(InputSnapshot{});
}

// Lets moves and shells run their course, as the loop does between clicks.
void settle()
{
    for (int i = 0; i < 4000; ++i) {
        const Unit* u = selectedRecord();
        if (!(u && u->moving) && !projectilesInFlight())
            return;
        tick(InputSnapshot{});
    }
}

std::vector<int> ownUnits(bool placed)
{
    std::vector<int> slots;
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& u = unitAt(battle().currentPlayer, s);
        if (u.present && !u.destroyed && u.placed == placed)
            slots.push_back(s);
    }
    return slots;
}

void playRandomTurn(std::mt19937& random)
{
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const PlayerLook& start = playerLooks[battle().currentPlayer];
    for (int attempt = 0; battle().phase == PlacementPhase && attempt < 20000; ++attempt)
        click(int(battle().mapWidth * start.startX) + pick(-15, 15), int(battle().mapHeight * start.startY) + pick(-15, 15));
    if (battle().phase == PlacementPhase) {
        std::fprintf(stderr, "player %d found nowhere to place a unit\n", battle().currentPlayer);
        std::exit(1);
    }

    std::vector<int> mine = ownUnits(true);
    for (int n = pick(0, 6); n > 0 && !mine.empty(); --n) {
        const Unit& u = unitAt(battle().currentPlayer, mine[std::size_t(pick(0, int(mine.size()) - 1))]);
        click(u.x, u.y);
        click(u.x + pick(-8, 8), u.y + pick(-8, 8), true);
        settle();
    }
    pressF9();

    mine = ownUnits(true);
    for (int n = pick(0, 6); n > 0 && !mine.empty(); --n) {
        const Unit& u = unitAt(battle().currentPlayer, mine[std::size_t(pick(0, int(mine.size()) - 1))]);
        click(u.x, u.y);
        if (pick(0, 4) == 0)
            tick([] { InputSnapshot in; in.keyW = true; return in; }()); // the other shell
        tick(InputSnapshot{});
        // Anywhere within a long shot: most land on empty ground, some on units.
        click(u.x + pick(-40, 40), u.y + pick(-40, 40), false, true);
        settle();
    }
    pressF9();
    settle();
    if (battle().phase == AttackPhase)
        pressF9();
}

// The computer plays the whole turn, or until the battle is over; false
// when it never ends.
bool playComputerTurn()
{
    turnPassed = false;
    for (long i = 0; i < 500000 && !turnPassed && !battleOver(); ++i)
        tick(computer::computerTick());
    return turnPassed || battleOver();
}

Bytes wholeGameFile() { return encodeGameFile(collectExtraBlocks()); }

std::size_t firstDifference(const Bytes& a, const Bytes& b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// The e-mail round trip a turn takes between two players: everything the
// file holds, the computer's blocks too, must come back as it was.
bool roundTrip(const std::string& file, long turn)
{
    const Bytes before = wholeGameFile();
    const uint32_t computers = battle().computerPlayers;
    std::string error;
    if (!saveEmailGame(file, error)) {
        std::printf("turn %ld: the save failed: %s\n", turn, error.c_str());
        return false;
    }
    resetBattleState();
    computer::resetComputer();
    battle().computerPlayers = 0;
    if (loadEmailGame(file, error) != EmailLoad::Loaded) {
        std::printf("turn %ld: the saved game does not load: %s\n", turn, error.c_str());
        return false;
    }
    std::string warning;
    computer::restoreFromGameFile(warning);
    const Bytes after = wholeGameFile();
    if (after != before || battle().computerPlayers != computers || !warning.empty()) {
        std::printf("turn %ld: the state differs after save and load, first at byte %zu of %zu %s\n", turn,
                    firstDifference(before, after), before.size(), warning.c_str());
        return false;
    }
    enterTurnStart(); // as the program begins the turn it loaded
    return true;
}

// How much fighting the battle has seen: a soak that never fires proves little.
int destroyedUnits()
{
    int n = 0;
    for (int p = 0; p < playerCount; ++p)
        for (int s = 0; s < slotsPerPlayer; ++s)
            n += unitAt(p, s).present && unitAt(p, s).destroyed;
    return n;
}

long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A new battle of eight armies on the map: the four sample armies twice.
bool setUpBattle(const SoakOptions& options, uint32_t seed)
{
    session::BattleSetup setup;
    setup.map = options.map;
    const char* samples[] = {"North.vxa", "South.vxa", "East.vxa", "West.vxa"};
    for (int p = 0; p < playerCount; ++p)
        setup.armies.push_back(samples[p % 4]);
    if (!options.randomOrders)
        setup.computerPlayers = (1u << playerCount) - 1;
    std::string error;
    if (!session::startBattle(setup, seed, error)) {
        std::printf("%s\n", error.c_str());
        return false;
    }
    return true;
}

SoakOptions parse(int argc, char** argv)
{
    SoakOptions o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--turns")
            o.turns = std::atol(argv[i + 1]);
        else if (name == "--seed")
            o.seed = unsigned(std::strtoul(argv[i + 1], nullptr, 10));
        else if (name == "--run-dir")
            o.runDir = argv[i + 1];
        else if (name == "--map")
            o.map = argv[i + 1];
        else if (name == "--random")
            o.randomOrders = std::atoi(argv[i + 1]) != 0;
        else if (name == "--vxm")
            o.vxm = argv[i + 1];
        else if (name == "--vxm-seconds")
            o.vxmSeconds = std::atoi(argv[i + 1]);
    }
    return o;
}

// Runs the battle program in a window on the game file the soak left, every
// player a computer, and stops it as a logout would (SIGTERM, which it
// answers like Ctrl+Q): it fails when it ends early, ignores the signal or
// peaks over the memory target. Not run (`why` says so) without an X display
// or when not asked for.
bool checkVxm(const SoakOptions& options, const std::string& scratch, const std::string& file,
              test::BattleProgramRun& run, test::BattleProgramVerdict& verdict, std::string& why)
{
    if (options.vxm.empty() || options.vxmSeconds <= 0) {
        why = "not asked for";
        return false;
    }
    if (!std::getenv("DISPLAY")) {
        why = "no X display";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directory_symlink(std::filesystem::absolute(options.runDir + "/basevxm"),
                                              scratch + "/basevxm", ec);
    // Its log and what it keeps in the user's data folder stay in the scratch folder.
    run.command = {options.vxm, "-window", "-noscreen", "-email", file};
    run.dir = scratch;
    run.unset = {"XDG_DATA_HOME"};
    run.added = {"XDG_DATA_HOME=" + scratch + "/userdata"};
    run.seconds = options.vxmSeconds;
    verdict = test::checkBattleProgram(run);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const SoakOptions options = parse(argc, argv);
    if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0)
        return 2;
    const std::string scratch = std::filesystem::temp_directory_path().string() + "/vxmSoak" + std::to_string(getpid());
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(options.runDir); // the battle looks basevxm up here
    logCreate(scratch + "/LogFile.txt");
    std::mt19937 random(options.seed);

    if (!options.randomOrders)
        computer::attachToGameFile();
    const std::string file = scratch + "/soak.emg";
    const auto started = std::chrono::steady_clock::now();
    long turn = 0, battles = 0, destroyed = 0, stalemates = 0;
    bool clean = true;
    while (turn < options.turns && clean) {
        if (!setUpBattle(options, options.seed + static_cast<uint32_t>(battles))) {
            std::printf("the battle could not be set up; see %s/LogFile.txt\n", scratch.c_str());
            return 2;
        }
        ++battles;
        // Out of fuel or out of reach, armies can face each other for ever;
        // after this many rounds without a loss the next battle begins, so
        // that the soak's turns keep placing, moving and firing.
        constexpr int quietRounds = 20;
        int lossesSeen = 0, lastLossRound = battle().roundNumber;
        for (; turn < options.turns && clean && !battleOver(); ++turn) {
            if (const int losses = destroyedUnits(); losses != lossesSeen) {
                lossesSeen = losses;
                lastLossRound = battle().roundNumber;
            } else if (battle().roundNumber - lastLossRound > quietRounds) {
                ++stalemates;
                break;
            }
            if (options.randomOrders) {
                playRandomTurn(random);
            } else if (!playComputerTurn()) {
                std::printf("turn %ld: the computer never ended the turn of player %d\n", turn, battle().currentPlayer);
                clean = false;
                break;
            }
            clean = roundTrip(file, turn);
            // A long run says now and then that it is alive and how it goes.
            if ((turn + 1) % 100 == 0) {
                const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                std::printf("soak: turn %ld, round %d, %d units destroyed in this battle, %.2f turns per second, "
                            "peak resident memory %.1f MB\n",
                            turn + 1, battle().roundNumber, destroyedUnits(), double(turn + 1) / spent,
                            double(peakResidentKb()) / 1024.0);
                std::fflush(stdout);
            }
        }
        destroyed += destroyedUnits();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("soak: %ld turns of %d armies on %s by %s, %ld battles (%ld ended in stalemate), %ld logic ticks, "
                "%ld units destroyed\n",
                turn, battle().lastPlayer + 1, options.map.c_str(), options.randomOrders ? "random orders" : "the computer",
                battles, stalemates, ticks, destroyed);
    std::printf("soak: %.1f turns per second, %.1f s\n", double(turn) / seconds, seconds);
    std::printf("soak: peak resident memory %.1f MB\n", double(peakResidentKb()) / 1024.0);
    std::printf("soak: %s\n", clean ? "every round trip matched byte for byte" : "stopped at a difference");
    if (clean) {
        std::fflush(stdout);
        std::string why;
        test::BattleProgramRun run;
        test::BattleProgramVerdict verdict;
        if (checkVxm(options, scratch, file, run, verdict, why)) {
            std::printf("soak: %s\n", test::describe(run, verdict).c_str());
            clean = verdict.fault.empty();
        } else {
            std::printf("soak: VXM's peak memory not measured: %s\n", why.c_str());
        }
    }
    std::filesystem::remove_all(scratch);
    return clean ? 0 : 1;
}
