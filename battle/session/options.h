// The battle program's command line: the map, one army file per player, the
// e-mail game file, the game directory and the display switches, read into
// an `Options` value. The rules never read it: the session takes what a
// battle needs from it (the files to load, who the computer plays, the game
// directory) and the window keeps the rest for itself.
#pragma once

#include <array>
#include <cstdint>
#include <iostream>

#include "battle/data/programInfo.h"
#include "battle/state/battleState.h"
#include "battle/state/text.h"

namespace vxm {

// A seat of a net game to play (-net LINK, the seat's invitation link).
// "-net -" reads the link as one line from standard input instead: any user
// of the machine may read a process's arguments, and the link's key is the
// right to play the seat.
inline constexpr const char* netLinkFromInput = "-";
// Longer than any link, so that an overlong line is still refused as one.
inline constexpr int32_t longestNetLinkLine = 1024;
inline constexpr int32_t maxFarView = 128;
inline constexpr const char* trainingMap = "Training.vxt";
inline constexpr const char* trainingArmies[2] = {"training/Recruits.vxa", "training/Sparring.vxa"};

struct Options {
    Text mapName;
    std::array<Text, playerCount> armyFiles;
    // The last player an -army switch named: their count less one, a ninth
    // included (which no battle takes).
    int32_t lastPlayer = -1;
    Text emailFile;
    Text netLink;
    Text gameDir;
    // -cpu p (repeatable) sets bit p. How well the computer plays each
    // player: -cpulevel P:LEVEL, LEVEL one of easy, normal, hard (any case);
    // normal unless given. Anything else is ignored, as an unknown switch is.
    uint32_t computerPlayers = 0;
    std::array<int32_t, playerCount> computerLevels{NormalLevel, NormalLevel, NormalLevel, NormalLevel,
                                                     NormalLevel, NormalLevel, NormalLevel, NormalLevel};
    bool bilinearFiltering = false;
    bool bigView = false;
    bool windowed = false;
    int32_t screenWidth = 640;
    int32_t screenHeight = 480;
    // The screen between two people's turns in hot-seat play; -noscreen
    // turns it off.
    bool handoverScreen = true;
    // A saved hot-seat game to continue (-load FILE).
    Text loadFile;
    // A saved or finished game to watch again from its first turn (-watch FILE).
    Text watchFile;
    // -timedemo N: fly the camera for N frames, print the frame rate and
    // quit; 0 plays the battle.
    int32_t timedemoFrames = 0;
    // -literaldraw: every quad and triangle sent on its own, for comparison.
    bool literalDraw = false;
    // -comparedraw: the timedemo draws every pose with both renderers and
    // reports both.
    bool compareDraw = false;
    // -farview R: terrain in detail out to R cells; 0 keeps the usual window.
    int32_t farView = 0;
    // The hint line over the message line; -nohints turns it off.
    bool showHints = true;
    // -training: the training battle, the small map and armies made for it
    // against an Easy computer, in place of any -map and -army.
    bool trainingBattle = false;
};

// Scans argv[1..] left to right. Switch names are matched without regard to
// case, values are taken unchanged; a switch that wants a value but comes last
// has nothing to take and is ignored. "-net -" takes its line from `input`;
// when none comes the link stays "-", which the net game refuses by name.
Options parseSwitches(int argc, const char* const* argv, std::istream& input = std::cin);

// The battle's part of the switches (who the computer plays and how well,
// the count of armies, the game directory) put into the battle bound to the
// calling thread, as a battle that is read from no file starts.
void enterSwitches(const Options& options);

// True when the e-mail file names an existing file: the battle is then
// continued from it and needs no map and no armies.
bool continuesFromEmailFile(const Options& options);

// A new battle needs a map and one to eight armies.
bool describesNewBattle(const Options& options);

// What VXM --help says of the program and of every switch above.
const ProgramInfo& battleProgramInfo();

} // namespace vxm
