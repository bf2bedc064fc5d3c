// Checking a received turn: a 30-minute turn of two armies of 60 units is
// played, recorded and saved, then played again from its record and compared
// with the file, as the receiving program does before the battle starts.
// Prints the time the receiver waits against the time the same ticks took
// live, and what the record adds to the game file.
#include <allegro.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"
#include "battle/core/logicTick.h"
#include "battle/core/turnFlow.h"
#include "battle/record/digestStore.h"
#include "battle/record/replay.h"
#include "battle/record/turnRecorder.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/visibility.h"
#include "battle/session/session.h"

using namespace vxm;

namespace {

constexpr int unitsPerArmy = 60;
// At 20 ticks a second, 30 minutes gives 36000 ticks. main divides by 1200 ticks a minute to print
// the minutes.
constexpr int turnTicks = 30 * 60 * 20;

// Seats one unit and marks its grid cell. Slot 0 gets hull 8, and the others cycle through hulls
// 2, 3, 4 and 1. Each unit gets catalogue armour, full fuel and a single shell kind; the second
// shell slot is -1.
void field(int player, int slot, int x, int y)
{
    Unit& u = unitAt(player, slot);
    u = Unit{};
    u.hullType = slot == 0 ? 8 : 1 + slot % 4;
    u.turretType = lightTurret;
    for (int f = 0; f < 6; ++f) {
        u.hullArmour[f] = {1.0f, hullTypes[u.hullType].armour[f]};
        u.turretArmour[f] = {1.0f, turretTypes[u.turretType].armour[f]};
    }
    u.hullSdc = u.turretSdc = 1.0f;
    u.present = u.placed = true;
    u.fuel = hullTypes[u.hullType].fuelCapacity;
    // Player 0 faces heading 0 and player 1 faces heading 2.
    u.heading = player == 0 ? 0 : 2;
    u.shellType[0] = apShell;
    u.shellType[1] = -1;
    // main counts rounds fired as 30 minus what is left, so this figure must match there.
    u.ammo[0] = u.ammoMax[0] = 30;
    std::snprintf(u.name, sizeof u.name, "Unit %d", slot);
    u.x = x;
    u.y = y;
    battle().grid[x][y].unitSlot = slot;
    battle().grid[x][y].unitPlayer = player;
}

// Lays out two facing rows of 30 units for each army, at x = 4, 8, ..., 120. Player 0 is at y 30
// and 32, and player 1 at y 44 and 46. For example, slot 31 goes to (8, 32) or (8, 46).
void openBattle()
{
    session::resetAll();
    battle().mapWidth = 128;
    battle().mapHeight = 96;
    battle().lastPlayer = 1;
    battle().armyNames[0] = "North";
    battle().armyNames[1] = "South";
    for (int x = 0; x < battle().mapWidth; ++x)
        for (int y = 0; y < battle().mapHeight; ++y)
            battle().grid[x][y].terrain = (x * 7 + y * 3) % 29 == 0 ? 4 : (x % 16 == 8 ? 1 : 0);
    for (int s = 0; s < unitsPerArmy; ++s) {
        field(0, s, 4 + s % 30 * 4, 30 + s / 30 * 2);
        field(1, s, 4 + s % 30 * 4, 44 + s / 30 * 2);
    }
    // Runs after every unit is placed and clears each unit's cell to 0, so no unit is left
    // standing on a cell the pattern marked 4.
    for (int s = 0; s < unitsPerArmy; ++s) {
        battle().grid[unitAt(0, s).x][unitAt(0, s).y].terrain = 0;
        battle().grid[unitAt(1, s).x][unitAt(1, s).y].terrain = 0;
    }
    battle().currentPlayer = 0;
    battle().roundNumber = 3;
}

// The player's hand: a pointer that never rests, clicks on the cells asked.
class Hand {
public:
    // Counts every stepped tick. It also drives the pointer path, so each tick sees a different
    // mouse position.
    int ticks = 0;

    // When keyF9 is set, F9 is held only on the first of the n ticks.
    void idle(int n, bool keyF9 = false)
    {
        for (int i = 0; i < n; ++i) {
            InputSnapshot in = pointer();
            in.keyF9 = keyF9 && i == 0;
            // The cursor cell follows the mouse at 5 pixels a cell, wrapped to the map. For
            // example, mouse (320, 240) gives cell (64, 48).
            tick(in, in.mouseX / 5 % battle().mapWidth, in.mouseY / 5 % battle().mapHeight);
        }
    }
    // Takes two ticks: the button is pressed on the first and released on the second, with the
    // modifiers held on both.
    void click(int x, int y, bool ctrl = false, bool alt = false)
    {
        InputSnapshot in = pointer();
        in.leftButton = true;
        in.ctrl = ctrl;
        in.alt = alt;
        tick(in, x, y);
        in = pointer();
        in.ctrl = ctrl;
        in.alt = alt;
        tick(in, x, y);
    }
    // Takes two ticks: Alt is held over the cell on the first, and the second is a plain pointer
    // tick.
    void altOver(int x, int y)
    {
        InputSnapshot in = pointer();
        in.alt = true;
        tick(in, x, y);
        tick(pointer(), x, y);
    }

private:
    // The mouse moves along sine and cosine curves of different periods around (320, 240), so it
    // never rests and its position is set by ticks alone.
    InputSnapshot pointer() const
    {
        InputSnapshot in;
        in.mouseX = 320 + static_cast<int>(200 * std::sin(ticks / 37.0));
        in.mouseY = 240 + static_cast<int>(150 * std::cos(ticks / 53.0));
        return in;
    }
    // Every input goes through here, so ticks always equals the number of session steps taken.
    void tick(InputSnapshot in, int x, int y)
    {
        in.cursorX = x;
        in.cursorY = y;
        session::stepTick(in);
        ++ticks;
    }
};

// Every unit moves, then every unit fires, with the pointer wandering in
// between, for half an hour of ticks.
void playLongTurn(Hand& hand)
{
    // 36000 * 3 / 4 / 60 = 450 ticks per unit. A move uses 6 of them (click, altOver, click), and
    // idle fills the other 444.
    const int moveShare = turnTicks * 3 / 4 / unitsPerArmy;
    // Slot 0 is skipped in both loops. Each unit is given the cell three rows below its own.
    for (int s = 1; s < unitsPerArmy; ++s) {
        const Unit& u = unitAt(0, s);
        hand.click(u.x, u.y);
        hand.altOver(u.x, u.y + 3);
        hand.click(u.x, u.y + 3, true);
        hand.idle(moveShare - 6);
    }
    hand.idle(1, true);
    hand.idle(1);
    for (int s = 1; s < unitsPerArmy; ++s) {
        const Unit& u = unitAt(0, s);
        const Unit& target = unitAt(1, s);
        hand.click(u.x, u.y);
        // Each unit of player 0 is aimed, with Alt held, at the unit in the same slot of player 1.
        hand.click(target.x, target.y, false, true);
        hand.idle(60);
    }
    // Moves and fire take 59 * 450 + 2 + 59 * 64 = 30328 ticks, so this idle is positive. It
    // leaves one tick for the final F9, and ticks ends at exactly turnTicks.
    hand.idle(turnTicks - hand.ticks - 1);
    hand.idle(1, true);
}

// Saves the battle with the given blocks and returns the file's size in bytes, or 0 after printing
// the error.
std::uintmax_t fileSize(const std::string& path, const std::vector<ExtraBlock>& extras)
{
    std::string error;
    if (!saveGameFile(path, extras, error)) {
        std::printf("cannot write %s: %s\n", path.c_str(), error.c_str());
        return 0;
    }
    return std::filesystem::file_size(path);
}

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

// Pointing XDG_DATA_HOME at the temporary folder keeps the files the game writes inside it, so
// they are removed at the end.
int main()
{
    install_allegro(SYSTEM_NONE, &errno, nullptr);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vxm-verify-bench";
    std::filesystem::create_directories(folder);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);

    openBattle();
    startRecording(false, false);
    std::string error;
    rememberWrittenState(encodeBattle(), error); // as if this program had sent the turn
    // recordHandOver runs when the turn passes. The hook is cleared once the turn is played.
    setTurnPassedHook(recordHandOver);
    Hand hand;
    const auto liveStart = std::chrono::steady_clock::now();
    playLongTurn(hand);
    const double liveSeconds = secondsSince(liveStart);
    // If player 1 does not hold the turn, the script no longer ended the turn and nothing after
    // this is meaningful.
    if (battle().currentPlayer != 1) {
        std::printf("the turn did not pass: the script no longer fits the rules\n");
        return 1;
    }
    setTurnPassedHook(nullptr);

    const std::vector<ExtraBlock> extras = collectExtraBlocks();
    const std::string path = (folder / "turn.emg").string();
    // Both saves write to the same path, so the size difference is what the record adds, and the
    // file is left with the record.
    const std::uintmax_t without = fileSize(path, {});
    const std::uintmax_t with = fileSize(path, extras);
    const Bytes fileBattle = encodeBattle();
    TurnRecords records;
    // The record must decode from the first extra block into exactly one turn.
    if (extras.empty() || !decodeTurnRecords(extras.front().data, records, error) || records.turns.size() != 1) {
        std::printf("the record did not come back: %s\n", error.c_str());
        return 1;
    }

    const auto checkStart = std::chrono::steady_clock::now();
    // The decoded record is checked against the battle as it was encoded after the live turn.
    const std::vector<TurnVerdict> verdicts = verifyTurnRecords(records, fileBattle, 1);
    const double checkSeconds = secondsSince(checkStart);
    const bool matches = verdicts.size() == 1 && verdicts[0].check == TurnCheck::Matches;

    int fired = 0;
    for (int s = 0; s < unitsPerArmy; ++s)
        fired += 30 - unitAt(0, s).ammo[0];
    std::printf("turn: %d ticks (%.1f minutes), 2 x %d units, %d rounds fired, %zu input runs\n", hand.ticks,
                hand.ticks / 1200.0, unitsPerArmy, fired, records.turns[0].runs.size());
    std::printf("verification: %.3f s (target under 2 s), the same ticks live: %.3f s, ratio %.2f, %s\n",
                checkSeconds, liveSeconds, checkSeconds / liveSeconds, matches ? "matches" : "DIFFERS");
    std::printf("game file: %ju bytes without the record, %ju with, %ju more (target under 200 KB)\n", without,
                with, with - without);
    std::filesystem::remove_all(folder);
    // The exit code is 0 only when the single verdict is Matches.
    return matches ? 0 : 1;
}
