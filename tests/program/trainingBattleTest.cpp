// The training battle as a newcomer meets it: started from the launcher's
// File > "Training Battle", then played by a scripted person who does what
// the hint line says (click to place, select, Alt to mark a way and
// Ctrl+click to drive, Alt+click to fire and to resupply, F9 to end a
// phase) and fires at the enemy units their own units see.
//
// The person points at a cell the way a player does, by where it is on the
// screen: every turn begins with the view over the player's start point, and
// the battle's own picking tells which pixel shows which cell there.
//
// The first turn and the hand-over to the computer run every time; the
// battle played on to its closing screen takes some minutes more and runs
// when VXM_TRAINING_TO_THE_END is set.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "battle/core/emailGame.h"
#include "battle/core/logicTick.h"
#include "battle/presentation/overlays.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"
#include "battle/state/battleState.h"
#include "battle/view/view.h"
#include "program/battleWindow.h"
#include "program/launcherFixture.h"
#include "program/programFixture.h"
#include "tools/setup/Main.h"

using namespace vxm;
using namespace vxm::test;
using Clock = std::chrono::steady_clock;

namespace {

// A click as a person makes it: held long enough for a logic tick to see it.
void clickAt(int x, int y, const std::string& held = "")
{
    const std::string down = held.empty() ? "" : " keydown " + held + " sleep 0.3";
    const std::string up = held.empty() ? "" : " sleep 0.4 keyup " + held;
    // The order goes as the button comes up, with the keys held then.
    onBattleWindow("windowfocus $w mousemove --window $w " + std::to_string(x) + " " + std::to_string(y) +
                   " sleep 0.3" + down + " mousedown 1 sleep 0.4 mouseup 1" + up + " sleep 0.3");
}

// Pixels of the hint line's pale gold over grass in the rows above the
// message line (screen rows, top down).
int hintPixels(const Picture& p)
{
    int n = 0;
    for (int y = 380; y < 440 && y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = &p.rgb[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 3];
            n += px[0] > 230 && px[1] > 190 && px[2] < 200;
        }
    return n;
}

// The phase caption stands right-aligned at the bottom in black boxes; the
// movement phase's is two letters longer than the attack phase's, and its
// boxes cover columns 341..355 where the attack phase shows the road.
bool captionSaysMovement(const Picture& p)
{
    int dark = 0;
    for (int y = 462; y < 472 && y < p.height; ++y)
        for (int x = 341; x <= 355; ++x) {
            const uint8_t* px = &p.rgb[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 3];
            dark += px[0] < 24 && px[1] < 24;
        }
    return dark > 40;
}

// The training battle's folder: the generated map and armies beside the
// usual textures, models and sounds.
void addTrainingData(const Battlefield& field)
{
    std::filesystem::create_symlink(std::string(VXM_RUN_DIR) + "/basevxm/maps/Training.vxt",
                                    field.dir.file("basevxm/maps/Training.vxt"));
    std::filesystem::create_symlink(std::string(VXM_RUN_DIR) + "/basevxm/training", field.dir.file("basevxm/training"));
}

struct Pixel {
    int x, y;
};

// Which pixel of a 640 x 480 window shows which cell in the view a player's
// turn begins with: the battle's own picking asked for every other pixel
// clear of the edges (where the pointer would scroll the view), keeping for
// each cell the one nearest its middle. Needs the map's size in the battle
// state.
class Aim {
public:
    explicit Aim(int player)
    {
        resetCamera(windowView(), player);
        const CameraPose pose = windowView().camera;
        const CameraView eye{pose.x, pose.height, pose.z, pose.yaw, pose.pitch};
        const int32_t w = battle().mapWidth, h = battle().mapHeight;
        std::map<std::pair<int, int>, float> offCentre;
        for (int y = 20; y <= 460; y += 2)
            for (int x = 20; x <= 620; x += 2) {
                const GroundPick g = pickGround(eye, float(x - 320) / 320.0f, float(240 - y) / 240.0f, w, h);
                const float off = std::abs(g.x - (float(g.cellX - w / 2) + 0.5f)) +
                                  std::abs(g.z - (float(g.cellY - h / 2) + 0.5f));
                const std::pair<int, int> cell{g.cellX, g.cellY};
                if (g.hit && off < 0.4f && (!offCentre.count(cell) || off < offCentre[cell])) {
                    offCentre[cell] = off;
                    pixels_[cell] = Pixel{x, y};
                }
            }
    }

    std::optional<Pixel> at(int x, int y) const
    {
        auto found = pixels_.find({x, y});
        return found == pixels_.end() ? std::nullopt : std::optional<Pixel>(found->second);
    }

private:
    std::map<std::pair<int, int>, Pixel> pixels_;
};

int countOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

// The scripted newcomer at the battle window.
class Newcomer {
public:
    Newcomer(const TempDir& dir, const Aim& aim) : dir_(dir), aim_(aim) {}

    // A click on the cell, with a key held if one is named; false when the
    // cell is not in view.
    bool click(int x, int y, const std::string& held = "") const
    {
        const std::optional<Pixel> p = aim_.at(x, y);
        if (p)
            clickAt(p->x, p->y, held);
        return p.has_value();
    }

    // "Hold Alt over a cell to mark the way there, then Ctrl+click that cell".
    bool drive(int fromX, int fromY, int toX, int toY) const
    {
        const std::optional<Pixel> to = aim_.at(toX, toY);
        if (!to || !click(fromX, fromY))
            return false;
        onBattleWindow("windowfocus $w mousemove --window $w " + std::to_string(to->x) + " " + std::to_string(to->y) +
                       " sleep 0.3 keydown alt sleep 0.4 keydown ctrl sleep 0.2 mousedown 1 sleep 0.4 mouseup 1 "
                       "sleep 0.4 keyup ctrl keyup alt sleep 0.3");
        return true;
    }

    bool inView(int x, int y) const { return aim_.at(x, y).has_value(); }

    Picture shot() const { return takeShot(dir_); }

    // "F9: end the movement phase", again until the caption says the attack
    // phase has begun (F9 is not taken while a unit drives).
    bool toAttackPhase() const
    {
        return pressUntil("F9", [&] { return !captionSaysMovement(shot()); }, Look::onceUp);
    }

    // "F9: end your turn", held until the hand-over's autosave appears (F9
    // is not taken while shells fly) or the battle is over.
    bool endTurn() const
    {
        std::filesystem::remove(autosave());
        return pressUntil("F9", [&] { return std::filesystem::exists(autosave()) || over(); });
    }

    // After endTurn: waits, with Space held to hurry the computer, until
    // the turn is back with player 0 (the autosave endTurn waited for was
    // the computer's), or the battle is over. The battle state is then the
    // autosave's.
    bool awaitTurnBack(std::chrono::seconds limit) const
    {
        onBattleWindow("windowfocus $w mousemove --window $w 320 240 keydown space");
        bool back = false;
        for (auto until = Clock::now() + limit; !back && !over() && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::string error;
            back = std::filesystem::exists(autosave()) && loadEmailGame(autosave(), error) == EmailLoad::Loaded &&
                   battle().currentPlayer == 0;
        }
        shell("xdotool keyup space");
        return back || over();
    }

    bool over() const { return log().find("Battle over after ") != std::string::npos; }
    std::string log() const { return readText(dir_.file("LogFile.txt")); }
    std::string autosave() const { return dir_.file("saves/autosave.emg"); }

private:
    const TempDir& dir_;
    const Aim& aim_;
};

bool standing(const Unit& u) { return u.present && u.placed && !u.destroyed; }

// Whether the unit's gun, with the shell in use, carries to the cell, as the
// hint tells "Out of range there" by the rules' own test.
bool reaches(const Unit& u, int x, int y)
{
    if (!validTurret(u.turretType) || u.turretType == refuelTurret || u.shellSlot < 0 || u.shellSlot > 1 ||
        u.ammo[u.shellSlot] <= 0)
        return false;
    return shellReaches(float(std::hypot(double(x - u.x), double(y - u.y))), turretTypes[u.turretType].weaponIndex,
                        u.shellType[u.shellSlot]);
}

bool armed(const Unit& u) { return reaches(u, u.x, u.y); }

struct Sides {
    std::vector<const Unit*> mine, enemies; // the enemies the player's units see
};

Sides sidesSeenBy(int player)
{
    static bool sees[unitTableSize], identifies[unitTableSize];
    sightOf(player, sees, identifies);
    Sides s;
    for (int p = 0; p <= battle().lastPlayer; ++p)
        for (int slot = 0; slot < slotsPerPlayer; ++slot) {
            const Unit& u = unitAt(p, slot);
            if (standing(u) && p == player)
                s.mine.push_back(&u);
            else if (standing(u) && sees[&u - battle().units])
                s.enemies.push_back(&u);
        }
    return s;
}

// A free cell of ground near the far end of the bridge, still in the view a
// turn begins with; none when all are taken.
std::optional<std::pair<int, int>> freeCellAcross(const Newcomer& person)
{
    for (int y = 17; y <= 19; ++y)
        for (int x = 17; x <= 22; ++x)
            if (battle().grid[x][y].unitSlot < 0 && terrainSpeed(battle().grid[x][y].terrain) > 0.0f &&
                person.inView(x, y))
                return std::pair{x, y};
    return std::nullopt;
}

// The movement phase: while no gun reaches an enemy in sight and in view,
// the armed unit farthest back drives towards the enemy's side, to the far
// end of the bridge, as far as it gets this turn ("Too far for this turn ...
// would stop where the marked way ends"). One a turn: a unit on the move
// takes no other order, and the way there may be blocked.
void advance(const Newcomer& person, const Sides& s)
{
    for (const Unit* u : s.mine)
        for (const Unit* e : s.enemies)
            if (reaches(*u, e->x, e->y) && person.inView(e->x, e->y))
                return;
    const Unit* last = nullptr;
    for (const Unit* u : s.mine)
        if (armed(*u) && hullTypes[u->hullType].moveAllowance > 0 && u->y > 19 && person.inView(u->x, u->y) &&
            (!last || u->y > last->y))
            last = u;
    if (const auto goal = freeCellAcross(person); last && goal)
        person.drive(last->x, last->y, goal->first, goal->second);
}

// One turn after the first, from the autosave it begins with: the advance;
// then every armed unit fires at the nearest enemy in sight it reaches, and
// the supply unit resupplies a friend beside it that has fired.
void playTurn(Newcomer& person)
{
    const Sides s = sidesSeenBy(0);
    advance(person, s);
    ASSERT_TRUE(person.toAttackPhase()) << "still in the movement phase";
    // A unit that drove is no longer where it is clicked at: it fires next turn.
    for (const Unit* u : s.mine) {
        const Unit* target = nullptr;
        auto distance = [u](const Unit* e) { return std::hypot(double(e->x - u->x), double(e->y - u->y)); };
        for (const Unit* e : s.enemies)
            if (person.inView(e->x, e->y) && reaches(*u, e->x, e->y) && (!target || distance(e) < distance(target)))
                target = e;
        if (target && person.click(u->x, u->y))
            person.click(target->x, target->y, "alt");
    }
    for (const Unit* u : s.mine)
        for (const Unit* friendUnit : s.mine)
            if (u->turretType == refuelTurret && friendUnit != u && std::abs(friendUnit->x - u->x) <= 1 &&
                std::abs(friendUnit->y - u->y) <= 1 && friendUnit->ammo[0] < friendUnit->ammoMax[0] &&
                person.click(u->x, u->y)) {
                person.click(friendUnit->x, friendUnit->y, "alt");
                break;
            }
}

} // namespace

TEST(Program, TrainingBattleFromTheLauncherByTheHints)
{
    // Without hints, for the pixels the hint line would cover.
    Battlefield quiet;
    addTrainingData(quiet);
    pid_t pid = start({"-window", "-training", "-nohints"}, quiet.dir.path(), true);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForLog(quiet.dir, "Loading Textures...Complete\n")) << readText(quiet.dir.file("LogFile.txt"));
    const int withoutHints = hintPixels(takeShot(quiet.dir));
    int status = -999;
    quit(pid, status);
    EXPECT_EQ(status, 0);

    // The newcomer's game folder, and the launcher working in it: File >
    // "Training Battle" starts the battle at once.
    Battlefield field;
    addTrainingData(field);
    Adopter adopter;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string userData = field.dir.file("userdata");
    ::setenv("XDG_DATA_HOME", userData.c_str(), 1);
    {
        int argc = 1;
        char name[] = "programTests";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        InFolder inGameFolder(field.dir.path());
        QList<int> ended;
        setup::TfrmMain launcher;
        launcher.battleProgram = QStringLiteral(VXM_BINARY);
        launcher.endProgram = [&](int code) { ended << code; };
        ASSERT_EQ(launcher.itmTrainingBattle->text(), QStringLiteral("&Training Battle"));
        launcher.itmTrainingBattle->trigger();
        EXPECT_EQ(ended, QList<int>{0}) << "the launcher ends once the battle runs";
    }
    ::unsetenv("XDG_DATA_HOME");
    pid = launchedBattle(field.dir.path());
    ASSERT_GT(pid, 0) << "the launcher started the battle program in its game folder";
    ASSERT_TRUE(waitForLog(field.dir, "Loading Armies...basevxm/training/Recruits.vxa...basevxm/training/Sparring.vxa"
                                      "...Complete\n"))
        << readText(field.dir.file("LogFile.txt"));
    ASSERT_TRUE(waitForLog(field.dir, "Loading Textures...Complete\n"));
    EXPECT_NE(readText(field.dir.file("LogFile.txt")).find(" -training "), std::string::npos);

    resetBattleState();
    battle().mapWidth = battle().mapHeight = 40; // the training map
    const Aim aim(0);
    Newcomer person(field.dir, aim);
    const Picture placing = person.shot();
    EXPECT_GT(hintPixels(placing), withoutHints + 300) << withoutHints;

    // "Click a cell inside your start area to place your ...", five times:
    // the Fuel Bowser first, then the Field Gun beside it, the Hover Tank,
    // the Light Tank on the road and the Head Quarters.
    const int spots[5][2] = {{21, 29}, {22, 29}, {17, 28}, {19, 28}, {24, 30}};
    for (const auto& s : spots)
        ASSERT_TRUE(person.click(s[0], s[1])) << "cell " << s[0] << "," << s[1] << " not in view";
    // "Hold Alt over a cell to mark the way there, then Ctrl+click that cell".
    ASSERT_TRUE(person.drive(19, 28, 19, 25));
    // H: the card darkens most of the window; H again takes it away.
    // Each press is judged by a shot taken once the key is up.
    const double clear = placing.litShare(60, 380);
    Picture card;
    EXPECT_TRUE(pressUntil("h", [&] { return (card = person.shot()).litShare(60, 380) < 0.6 * clear; }, Look::onceUp));
    EXPECT_LT(card.litShare(60, 380), 0.6 * clear);
    EXPECT_TRUE(pressUntil("h", [&] { return person.shot().litShare(60, 380) >= 0.6 * clear; }, Look::onceUp));
    ASSERT_TRUE(person.toAttackPhase()) << "still in the movement phase";
    // "Alt+click a cell to fire": each unit in turn, at the bridge.
    for (int unit = 0; unit < 5; ++unit) {
        ASSERT_TRUE(unit == 3 ? person.click(19, 25) : person.click(spots[unit][0], spots[unit][1]));
        ASSERT_TRUE(person.click(20, 22, "alt"));
    }
    ASSERT_TRUE(person.endTurn()) << person.log();
    ASSERT_TRUE(person.awaitTurnBack(std::chrono::seconds(180))) << person.log();
    EXPECT_NE(person.log().find("Computer played the turn of Sparring Squad\n"), std::string::npos);

    int placed = 0, fired = 0;
    std::string units; // for a failure's message
    for (int slot = 0; slot < 5; ++slot) {
        const Unit& u = unitAt(0, slot);
        units += std::string(u.name) + " at " + std::to_string(u.x) + "," + std::to_string(u.y) + ", rounds " +
                 std::to_string(u.ammo[0]) + "/" + std::to_string(u.ammoMax[0]) + "; ";
        placed += u.placed;
        fired += u.ammo[0] < u.ammoMax[0] && u.turretType != refuelTurret;
    }
    EXPECT_EQ(placed, 5) << units;
    EXPECT_EQ(fired, 3) << "the tanks and the gun fire: " << units;
    EXPECT_EQ(unitAt(0, 1).y, 25) << "the Light Tank drove along the road: " << units;

    if (std::getenv("VXM_TRAINING_TO_THE_END")) {
        // Turn after turn until one side has no armed unit left.
        const auto until = Clock::now() + std::chrono::minutes(20);
        while (!person.over() && Clock::now() < until) {
            ASSERT_NO_FATAL_FAILURE(playTurn(person));
            ASSERT_TRUE(person.over() || person.endTurn()) << person.log();
            ASSERT_TRUE(person.awaitTurnBack(std::chrono::seconds(180))) << person.log();
        }
        ASSERT_TRUE(person.over()) << person.log();
        // The closing screen marks the first battle done, and is dark but for
        // its lines of text.
        ASSERT_TRUE(waitForFile(userData + "/vexmoor/battle.finished", 60));
        EXPECT_LT(person.shot().litShare(), 0.06);
        std::cout << "training battle: " << countOf(person.log(), "Computer played the turn of Sparring Squad")
                  << " turns of the computer; " << person.log().substr(person.log().find("Battle over after "));
    }
    status = -999;
    quit(pid, status);
    EXPECT_EQ(status, 0);
}
