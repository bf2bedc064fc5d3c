// The real VXM program, started the way a player or the launcher starts it:
// its log, its exit status and what it leaves behind. Needs an X display
// (scripts/test runs an Xvfb); the no-display case unsets it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"
#include "battle/data/mapFile.h"
#include "battle/data/armyFile.h"
#include "battle/data/savedGame.h"
#include "program/battleWindow.h"
#include "program/programFixture.h"
#include "support/childProcess.h"
#include "support/tempDir.h"

using namespace vxm;
using namespace vxm::test;

namespace {

struct VxmRun {
    int status = -999; // exit status as the shell sees it, or -signal
    std::string log;
};



// Runs VXM in dir. A run expected to reach the battle loop is quit with
// Ctrl+Q once its log shows the loop has begun.
VxmRun runVxm(const TempDir& dir, const std::vector<std::string>& args, bool reachesLoop, bool withDisplay = true)
{
    VxmRun run;
    pid_t pid = start(args, dir.path(), withDisplay);
    if (pid <= 0)
        return run;
    // Ctrl+Q is only seen once the battle loop runs: held until it quits.
    if (reachesLoop && waitForLog(dir, "Loading Textures...Complete\n"))
        quit(pid, run.status);
    if (run.status == -999 && !waitFor(pid, run.status, std::chrono::seconds(60))) {
        kill(pid, SIGKILL);
        waitFor(pid, run.status, std::chrono::seconds(5));
        run.status = -1000;
    }
    run.log = test::readText(dir.file("LogFile.txt"));
    return run;
}

// Each piece must appear, in this order.
void expectInOrder(const std::string& log, const std::vector<std::string>& pieces)
{
    std::size_t at = 0;
    for (const std::string& p : pieces) {
        std::size_t found = log.find(p, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << p << "\"\nin the log:\n" << log;
        at = found + p.size();
    }
}

} // namespace

TEST(Program, CommandLinesThatDescribeNoBattle)
{
    Battlefield field;
    std::vector<std::string> nine = {"-map", "Field.vxt"};
    for (int i = 0; i < 9; ++i)
        nine.insert(nine.end(), {"-army", "North.vxa"});
    const std::vector<std::string> cases[] = {{"-army", "North.vxa"}, {"-map", "Field.vxt"}, nine,
                                              {"-email", "absent.emg", "-army", "North.vxa"}};
    for (const auto& args : cases) {
        VxmRun run = runVxm(field.dir, args, false);
        EXPECT_EQ(run.status, 0);
        std::string line = std::string(VXM_BINARY) + " ";
        for (const std::string& a : args)
            line += a + " ";
        EXPECT_TRUE(std::regex_match(run.log, std::regex("Log file started\nStarted Log [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2} "
                                                         "[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}\n([^\n]*)\n"
                                                         "Command Line: Complete\nNo map on command line\n")))
            << run.log;
        EXPECT_NE(run.log.find("Checking Args..." + line + "\n"), std::string::npos) << run.log;
    }
}

TEST(Program, NoDisplayMeansNoGraphicsMode)
{
    Battlefield field;
    VxmRun run = runVxm(field.dir, {"-window", "-map", "Field.vxt", "-army", "North.vxa"}, false, false);
    EXPECT_EQ(run.status, 255); // -1
    EXPECT_TRUE(run.log.ends_with("Command Line: Complete\nInitiating Graphics Mode...")) << run.log;
}

TEST(Program, RefusedFilesEndStartUpQuietly)
{
    Battlefield field;
    field.dir.write("basevxm/maps/Huge.vxt", Bytes{1, 2, 0, 0, 64, 0, 0, 0});
    field.dir.write("Broken.vxa", Bytes{6, 0, 0, 0, 'S'});
    struct Case {
        std::vector<std::string> args;
        std::string lastLine;
    };
    const Case cases[] = {
        {{"-window", "-map", "maps/Nowhere.vxt", "-army", "North.vxa"}, "Loading Maps\nMap not found\n"},
        {{"-window", "-map", "Huge.vxt", "-army", "North.vxa"}, "size 513 x 64 is outside 1..256\n"},
        {{"-window", "-map", "Field.vxt", "-army", "North.vxa", "-army", "Broken.vxa"},
         "North.vxa...Broken.vxa...\narmy file Broken.vxa: the army name is missing or cut short\n"},
    };
    for (const Case& c : cases) {
        VxmRun run = runVxm(field.dir, c.args, false);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.log.ends_with(c.lastLine)) << run.log;
        expectInOrder(run.log, {"Initiating Graphics Mode...Complete\n", "Starting GL\n", "Building Fonts\n"});
    }
}

TEST(Program, NewEmailGameStartsFromMapAndArmies)
{
    Battlefield field;
    VxmRun run = runVxm(field.dir, {"-window", "-email", "turn.emg", "-map", "Field.vxt", "-army", "North.vxa", "-army",
                                 "South.vxa"},
                     true);
    EXPECT_EQ(run.status, 0);
    expectInOrder(run.log, {"Command Line: Complete\n", "Initiating Graphics Mode...Complete\n", "Starting GL\n",
                            "Building Fonts\n", "Loading Maps\n", "Map Loaded\n", "Loading E-Mail File...Complete\n",
                            "Loading Models...Complete\n", "Loading Armies...North.vxa...South.vxa...Complete\n",
                            "Loading Textures...Complete\n"});
}

TEST(Program, ContinuedEmailGameNeedsNoMapOrArmies)
{
    Battlefield field;
    test::startNorthAgainstSouth(32);
    std::string error;
    ASSERT_TRUE(saveEmailGame(field.dir.file("turn.emg"), error)) << error;

    // No -window: where no full-screen mode can be had (Xvfb) the battle opens a window.
    VxmRun run = runVxm(field.dir, {"-email", "turn.emg"}, true);
    EXPECT_EQ(run.status, 0);
    expectInOrder(run.log, {"Initiating Graphics Mode...Complete\n", "Building Fonts\n",
                            "Loading E-Mail File...1...2...3...4...5...6...7...8...9...107...106...105...104...103..."
                            "102...101...100...Complete\n"});
    EXPECT_EQ(run.log.find("Loading Maps"), std::string::npos);
    EXPECT_EQ(run.log.find("Loading Armies"), std::string::npos);
}

TEST(Program, DamagedEmailGameIsRefusedAndKept)
{
    Battlefield field;
    Bytes junk(3000, 0x5a);
    field.dir.write("turn.emg", junk);
    VxmRun run = runVxm(field.dir, {"-window", "-email", "turn.emg"}, false);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.log.ends_with("Loading E-Mail File...\ne-mail game file turn.emg: it is not a packed file or cannot be read\n"))
        << run.log;
    Bytes after;
    std::string error;
    ASSERT_TRUE(readWholeFile(field.dir.file("turn.emg"), after, error));
    EXPECT_EQ(after, junk);
}

namespace {

// Runs VXM in dir until its log holds every piece, with Space held so that
// the computer hurries; then quits it with Ctrl+Q. The log it left.
VxmRun runUntilLogged(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& pieces,
                      std::chrono::seconds limit)
{
    VxmRun run;
    pid_t pid = start(args, dir.path(), true);
    if (pid <= 0)
        return run;
    const auto until = std::chrono::steady_clock::now() + limit;
    bool spaceHeld = false;
    while (std::chrono::steady_clock::now() < until) {
        int status;
        if (waitFor(pid, status, std::chrono::seconds(1))) {
            run.status = status;
            break;
        }
        // Until the window is there to take it.
        spaceHeld = spaceHeld || onBattleWindow("windowfocus $w mousemove --window $w 320 240 keydown space");
        const std::string log = test::readText(dir.file("LogFile.txt"));
        bool all = true;
        for (const std::string& p : pieces)
            all = all && log.find(p) != std::string::npos;
        if (all)
            break;
    }
    shell("xdotool keyup space");
    if (run.status == -999)
        quit(pid, run.status);
    run.log = test::readText(dir.file("LogFile.txt"));
    return run;
}


// A hot-seat save of a 64 x 64 grass field where both armies stand placed,
// player 0 to move.
void writeSaveToResume(const std::string& path)
{
    test::startNorthAgainstSouth(64);
    battle().roundNumber = 4;
    for (int p = 0; p < 2; ++p) {
        Unit& u = unitAt(p, 1);
        u.hullType = 1;
        u.turretType = 0;
        u.present = u.placed = true;
        u.x = 32;
        u.y = p == 0 ? 59 : 4;
        u.fuel = 100.0f;
        u.hullSdc = u.turretSdc = 1.0f;
        u.shellType[0] = u.shellType[1] = -1;
        battle().grid[u.x][u.y].unitSlot = 1;
        battle().grid[u.x][u.y].unitPlayer = p;
    }
    std::string error;
    ASSERT_TRUE(saveGameFile(path, {{HotSeatSaveBlock, encodeHotSeatMark({"Field.vxt", 0})}}, error)) << error;
}

// Whether the pictures agree in the 32 x 32 pixels around (x, y).
bool sameAround(const Picture& a, const Picture& b, int x, int y)
{
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return false;
    for (int row = std::max(0, y - 16); row < std::min(a.height, y + 16); ++row)
        for (int col = std::max(0, x - 16); col < std::min(a.width, x + 16); ++col) {
            const std::size_t at = (std::size_t(row) * std::size_t(a.width) + std::size_t(col)) * 3;
            if (std::memcmp(&a.rgb[at], &b.rgb[at], 3) != 0)
                return false;
        }
    return true;
}

// The share of pixels that differ between two pictures of one size.
double shareOfPixelsThatDiffer(const Picture& a, const Picture& b)
{
    std::size_t differ = 0;
    for (std::size_t at = 0; at + 3 <= a.rgb.size(); at += 3)
        differ += std::memcmp(&a.rgb[at], &b.rgb[at], 3) != 0;
    return double(differ) / (double(a.width) * a.height);
}

} // namespace

// Two computer players on the skirmish map: the battle plays itself, turn
// after turn, until someone quits.
TEST(Program, ComputerPlayersPlayWholeTurnsByThemselves)
{
    Battlefield field;
    std::filesystem::create_symlink(std::string(VXM_RUN_DIR) + "/basevxm/maps/Skirmish.vxt",
                                    field.dir.file("basevxm/maps/Skirmish.vxt"));
    VxmRun run = runUntilLogged(field.dir,
                                {"-window", "-map", "Skirmish.vxt", "-army", "North.vxa", "-army", "South.vxa", "-cpu",
                                 "0", "-cpu", "1"},
                                {"Computer played the turn of South\n"}, std::chrono::seconds(240));
    EXPECT_EQ(run.status, 0);
    expectInOrder(run.log, {"Loading Textures...Complete\n", "Computer played the turn of North\n",
                            "Computer played the turn of South\n"});
}

// The file names a computer as the next player: its turn is played by this
// run, which then saves for the next person and ends, with nothing pressed.
TEST(Program, EmailTurnOfAComputerIsPlayedAndSavedForTheNextPerson)
{
    Battlefield field;
    test::startNorthAgainstSouth(64);
    battle().currentPlayer = 1;
    for (int p = 0; p < 2; ++p)
        for (int slot = 0; slot < 3; ++slot) {
            Unit& u = unitAt(p, slot);
            u.hullType = slot == 0 ? 8 : 1; // the Head Quarters, then medium tanks
            u.turretType = slot == 0 ? 6 : 0;
            for (int f = 0; f < 6; ++f)
                u.hullArmour[f] = u.turretArmour[f] = {1.0f, 5.0f};
            u.hullSdc = u.turretSdc = 1.0f;
            u.present = true;
            u.fuel = 72.0f;
            u.shellType[0] = slot == 0 ? -1 : 1;
            u.shellType[1] = -1;
            u.ammo[0] = u.ammoMax[0] = slot == 0 ? 100 : 20;
            u.ammo[1] = u.ammoMax[1] = slot == 0 ? 200 : 0;
            if (p == 0) { // the person has played: at home in the south
                u.placed = true;
                u.x = 30 + slot;
                u.y = 60;
                battle().grid[u.x][u.y].unitSlot = slot;
                battle().grid[u.x][u.y].unitPlayer = 0;
            }
        }
    ByteWriter computers;
    computers.int32(1); // version
    computers.int32(1 << 1);
    std::string error;
    ASSERT_TRUE(saveGameFile(field.dir.file("turn.emg"), {{ComputerPlayersBlock, computers.data()}}, error)) << error;

    VxmRun run;
    pid_t pid = start({"-window", "-email", "turn.emg"}, field.dir.path(), true);
    ASSERT_GT(pid, 0);
    if (!waitFor(pid, run.status, std::chrono::seconds(240))) {
        kill(pid, SIGKILL);
        waitFor(pid, run.status, std::chrono::seconds(5));
    }
    run.log = test::readText(field.dir.file("LogFile.txt"));
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("Computer played the turn of South\n"), std::string::npos) << run.log;

    resetBattleState();
    ASSERT_EQ(loadEmailGame(field.dir.file("turn.emg"), error), EmailLoad::Loaded) << error;
    EXPECT_EQ(battle().currentPlayer, 0);
    EXPECT_EQ(battle().roundNumber, 1);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(unitAt(1, slot).placed) << "slot " << slot;
    ASSERT_FALSE(loadedExtraBlocks().empty());
    EXPECT_EQ(loadedExtraBlocks()[0].identifier, ComputerPlayersBlock);
    EXPECT_EQ(loadedExtraBlocks()[0].data, computers.data());
}

namespace {

// Starts a resumed battle; what is pressed at it is pressed again until it
// shows, so nothing waits for its loop to begin.
pid_t startResumed(const TempDir& dir, std::vector<std::string> extra)
{
    std::vector<std::string> args = {"-window", "-load", "resume.emg"};
    args.insert(args.end(), extra.begin(), extra.end());
    return start(args, dir.path(), true);
}

// F9 until the turn has passed: the hand-over's autosave is written in the
// tick that passes it. Each press ends one phase at most, as the program
// holds its loop until F9 is up.
bool endTurn(const TempDir& dir)
{
    return pressUntil("F9", [&] { return std::filesystem::exists(dir.file("saves/autosave.emg")); });
}


} // namespace

// Without the hand-over screen (-noscreen), and where the turn comes back to
// the same person after a computer's turn, the next view appears at once.
TEST(Program, NoHandOverScreenWhereNoOtherPersonSitsDown)
{
    struct Case {
        std::vector<std::string> switches;
        std::string turnPassed; // in the log once the turn is back with a person
    } cases[] = {
        {{"-noscreen"}, "Loading Textures...Complete\n"},
        {{"-cpu", "1"}, "Computer played the turn of South\n"},
    };
    for (const Case& c : cases) {
        Battlefield field;
        writeSaveToResume(field.dir.file("resume.emg"));
        pid_t pid = startResumed(field.dir, c.switches);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(endTurn(field.dir)) << "no hand-over: " << c.switches[0];
        EXPECT_TRUE(waitForLog(field.dir, c.turnPassed, 120)) << c.switches[0];
        const Picture next = takeShot(field.dir);
        ASSERT_EQ(next.width, 640) << c.switches[0];
        EXPECT_GT(next.litShare(), 0.5) << c.switches[0];
        int status = -999;
        quit(pid, status);
        EXPECT_EQ(status, 0) << c.switches[0];
    }
}

// A resumed hot-seat game: F9 twice hands the turn over behind a screen that
// shows nothing of the battle; Enter shows the next player's view; the
// hand-over wrote the autosave, F2 writes a save, and that save resumes.
TEST(Program, HandOverScreenSaveAndResume)
{
    Battlefield field;
    writeSaveToResume(field.dir.file("resume.emg"));
    pid_t pid = startResumed(field.dir, {});
    ASSERT_GT(pid, 0);
    auto logHas = [&](const std::string& piece) { return waitForLog(field.dir, piece); };
    auto shot = [&] { return takeShot(field.dir); };
    ASSERT_TRUE(logHas("Loading Saved Game..."));

    const Picture firstView = shot();
    ASSERT_EQ(firstView.width, 640);
    EXPECT_GT(firstView.litShare(), 0.5);

    ASSERT_TRUE(endTurn(field.dir)); // movement to attack, then the turn to South
    const Picture handover = shot();
    ASSERT_EQ(handover.width, 640);
    EXPECT_LT(handover.litShare(), 0.03); // black but for three lines of text
    // The army name in red around virtual y 290 (screen row 190), and no
    // red anywhere else.
    EXPECT_GT(handover.redPixels(175, 200), 20);
    EXPECT_EQ(handover.redPixels(0, 170) + handover.redPixels(205, 479), 0);

    // Enter is taken as it goes down; the screen it left shows when F12 is
    // pressed after it is up.
    Picture southView;
    EXPECT_TRUE(pressUntil("Return", [&] { return (southView = shot()).litShare() > 0.5; }, Look::onceUp));
    EXPECT_GT(southView.litShare(), 0.5);

    ASSERT_TRUE(pressUntil("F2", [&] { return logHolds(field.dir, "Game saved to saves/Field-"); }));
    int status = -999;
    quit(pid, status);
    EXPECT_EQ(status, 0);

    std::string saved;
    for (const auto& entry : std::filesystem::directory_iterator(field.dir.file("saves")))
        if (entry.path().filename() != "autosave.emg")
            saved = entry.path().string();
    ASSERT_FALSE(saved.empty());
    resetBattleState();
    std::string error;
    ASSERT_EQ(loadEmailGame(saved, error), EmailLoad::Loaded) << error;
    EXPECT_EQ(battle().currentPlayer, 1);
    EXPECT_EQ(battle().roundNumber, 4);

    VxmRun run = runVxm(field.dir, {"-window", "-load", "saves/" + std::filesystem::path(saved).filename().string()}, true);
    EXPECT_EQ(run.status, 0);
    expectInOrder(run.log, {"Loading Saved Game...1...", "...100...220...240...210...Complete\n", "Loading Textures...Complete\n"});
}

TEST(Program, TimedemoFliesMeasuresAndQuitsLeavingTheGameAlone)
{
    Battlefield field;
    test::startNorthAgainstSouth(32);
    std::string error;
    ASSERT_TRUE(saveEmailGame(field.dir.file("turn.emg"), error)) << error;
    Bytes before;
    ASSERT_TRUE(readWholeFile(field.dir.file("turn.emg"), before, error));

    const std::regex report("Timedemo: 5 frames, [0-9]+\\.[0-9]{2} seconds, [0-9]+\\.[0-9] frames per second "
                            "\\(min [0-9]+\\.[0-9], median [0-9]+\\.[0-9]\\)\n[0-9]+\\.[0-9]{3} seconds from start "
                            "to the first frame\n[0-9]+\\.[0-9]{2} ms of processor time a frame\n$");
    const std::vector<std::string> runs[] = {
        {"-window", "-timedemo", "5", "-map", "Field.vxt", "-army", "North.vxa", "-bigview"},
        {"-window", "-email", "turn.emg", "-timedemo", "5", "-literaldraw", "-farview", "40"},
    };
    for (const auto& args : runs) {
        VxmRun run = runVxm(field.dir, args, false);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(std::regex_search(run.log, report)) << run.log;
    }
    // Both renderers over the same poses, each with its own figures.
    VxmRun run = runVxm(field.dir, {"-window", "-email", "turn.emg", "-timedemo", "4", "-comparedraw"}, false);
    EXPECT_EQ(run.status, 0);
    expectInOrder(run.log, {"Timedemo: Faster: 4 frames, ", "seconds from start to the first frame\n",
                            " ms of processor time a frame\n", "Literal: 4 frames, ",
                            " ms of processor time a frame\n", "Faster by "});
    Bytes after;
    ASSERT_TRUE(readWholeFile(field.dir.file("turn.emg"), after, error));
    EXPECT_EQ(after, before);
}

TEST(Program, RightClickWithoutMovingKeepsTheView)
{
    Battlefield field;
    pid_t pid = start({"-window", "-map", "Field.vxt", "-army", "North.vxa", "-army", "South.vxa"}, field.dir.path(), true);
    ASSERT_GT(pid, 0);
    // The pointer rests where the right button puts it back (the middle),
    // so that both shots show it in the same place; the shot waits for the
    // loop to run.
    const Picture before = takeShot(field.dir);
    ASSERT_GT(before.width, 0);
    // Free travel, then a press held until a tick has seen it: the tick that
    // sees the button go down puts the battle's pointer back in the middle
    // (the X pointer stays), so none is drawn where the travel ended.
    ASSERT_TRUE(onBattleWindow("mousemove --window $w 420 240 mousemove --window $w 520 240"));
    const auto shotHere = [&] { return takeShot(field.dir.path(), onBattleWindow, true); };
    ASSERT_FALSE(sameAround(shotHere(), before, 520, 240)) << "the pointer is drawn where it is";
    ASSERT_TRUE(onBattleWindow("mousedown 3"));
    EXPECT_TRUE(holdsWithin([&] { return sameAround(shotHere(), before, 520, 240); }, aHang)) << "the press was not seen";
    // The release, without moving.
    shell("xdotool mouseup 3");
    const Picture after = shotHere();

    int status = -999;
    quit(pid, status);
    EXPECT_EQ(status, 0);

    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    // The cursor's flicker may differ; a turned view differs nearly everywhere.
    EXPECT_LT(shareOfPixelsThatDiffer(before, after), 0.02);
}

// An e-mail game of computers only in which South is one shot from winning:
// the run plays it to its end, saves it for the others, and shows the
// closing screen; nothing more is played or logged; Enter shows the battle,
// Enter again the closing screen, Ctrl+Q quits.
TEST(Program, TheBattleEndsOnTheClosingScreen)
{
    Battlefield field;
    test::startNorthAgainstSouth(64);
    battle().currentPlayer = 1;
    auto place = [](int p, int slot, int hull, int turret, int x, int y, int heading) -> Unit& {
        Unit& u = unitAt(p, slot);
        u.hullType = hull;
        u.turretType = turret;
        for (int f = 0; f < 6; ++f)
            u.hullArmour[f] = u.turretArmour[f] = {1.0f, 5.0f};
        u.hullSdc = u.turretSdc = 1.0f;
        u.present = u.placed = true;
        u.fuel = 72.0f;
        u.shellType[0] = u.shellType[1] = -1;
        u.x = x;
        u.y = y;
        u.heading = heading;
        battle().grid[x][y].unitSlot = slot;
        battle().grid[x][y].unitPlayer = p;
        return u;
    };
    place(0, 0, 8, 6, 32, 62, 2); // North's Head Quarters, no gun
    Unit& prey = place(0, 1, 1, 0, 32, 40, 2);
    for (int f = 0; f < 6; ++f)
        prey.hullArmour[f] = prey.turretArmour[f] = {0.0f, 0.0f}; // any hit goes through
    prey.hullSdc = prey.turretSdc = 0.01f;                          // and destroys it
    place(1, 0, 8, 6, 32, 2, 0);
    Unit& hunter = place(1, 1, 1, 0, 32, 34, 0);
    hunter.shellType[0] = 1;
    hunter.ammo[0] = hunter.ammoMax[0] = 20;
    ByteWriter computers;
    computers.int32(1); // version
    computers.int32(3);
    std::string error;
    ASSERT_TRUE(saveGameFile(field.dir.file("game.emg"), {{ComputerPlayersBlock, computers.data()}}, error)) << error;

    pid_t pid = start({"-window", "-email", "game.emg"}, field.dir.path(), true);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForLog(field.dir, "Battle over after ", 240)) << test::readText(field.dir.file("LogFile.txt"));
    // The line is written whole, but may be read half-written.
    ASSERT_TRUE(holdsWithin([&] { return readText(field.dir.file("LogFile.txt")).ends_with("\n"); }, aHang));
    const std::string logAtEnd = test::readText(field.dir.file("LogFile.txt"));
    EXPECT_NE(logAtEnd.find("Victor: South. North: 2 fielded, 1 lost, 0 destroyed"), std::string::npos) << logAtEnd;

    const Picture closing = takeShot(field.dir);
    ASSERT_EQ(closing.width, 640);
    EXPECT_LT(closing.litShare(), 0.06); // black but for the lines of text
    // "Victor: South" at the top and South's row of figures in red, no red
    // anywhere else.
    EXPECT_GT(closing.redPixels(55, 85), 20);
    EXPECT_GT(closing.redPixels(190, 220), 20);
    EXPECT_EQ(closing.redPixels(0, 50) + closing.redPixels(90, 185) + closing.redPixels(225, 479), 0);

    // Enter is taken as it goes down: each press is judged by a shot taken
    // once it is up, and made again only when the screen did not turn.
    EXPECT_TRUE(pressUntil("Return", [&] { return takeShot(field.dir).litShare() > 0.5; }, Look::onceUp));
    EXPECT_TRUE(pressUntil("Return", [&] { return takeShot(field.dir).litShare() < 0.06; }, Look::onceUp));
    // Screenshots are logged by no one; nothing else happened since the end.
    EXPECT_EQ(test::readText(field.dir.file("LogFile.txt")), logAtEnd);

    int status = -999;
    quit(pid, status);
    EXPECT_EQ(status, 0);
    // The run that ended it saved it: whoever continues finds it over.
    resetBattleState();
    ASSERT_EQ(loadEmailGame(field.dir.file("game.emg"), error), EmailLoad::Loaded) << error;
    EXPECT_TRUE(unitAt(0, 1).destroyed);
    EXPECT_EQ(battle().currentPlayer, 1);

    // And the battle can be watched again from the turn this run began with;
    // Escape ends the watching program.
    pid = start({"-window", "-watch", "game.emg"}, field.dir.path(), true);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForLog(field.dir, "Loading the game to watch...")) << test::readText(field.dir.file("LogFile.txt"));
    EXPECT_GT(takeShot(field.dir).litShare(), 0.5);
    status = -999;
    if (!pressUntil("Escape", [&] { return waitFor(pid, status, std::chrono::seconds(0)); }))
        quit(pid, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::readText(field.dir.file("LogFile.txt")).find("Battle over"), std::string::npos)
        << "watching plays nothing new";
}
