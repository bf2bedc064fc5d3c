// The battle program's command line: the map, one army file per player, the
// e-mail game file, the game directory and the display switches.
#pragma once

#include <cstdint>
#include <iostream>

#include "battle/data/programInfo.h"
#include "battle/state/text.h"

namespace vxm {

// The switches belong to the thread that parsed them: the battle program's
// one thread of play, or a server's battle thread that sets them for the
// game it is making; another thread starts from the defaults.
extern thread_local Text mapName;
extern thread_local Text armyFiles[8];
extern thread_local Text emailFile;
// A seat of a net game to play (-net LINK, the seat's invitation link).
// "-net -" reads the link as one line from standard input instead: any user
// of the machine may read a process's arguments, and the link's key is the
// right to play the seat.
extern thread_local Text netLink;
inline constexpr const char* netLinkFromInput = "-";
// Longer than any link, so that an overlong line is still refused as one.
inline constexpr int32_t longestNetLinkLine = 1024;
extern thread_local bool bilinearFiltering;
extern thread_local bool bigView;
extern thread_local bool windowed;
extern thread_local int32_t screenWidth;
extern thread_local int32_t screenHeight;
// -cpu p (repeatable) sets bit p of the battle's computerPlayers.
// How well the computer plays each player: -cpulevel P:LEVEL, LEVEL one of
// easy, normal, hard (any case); normal unless given. Anything else is
// ignored, as an unknown switch is.
// They are kept in the battle's computerLevels.
enum ComputerLevel : int32_t { EasyLevel = 0, NormalLevel = 1, HardLevel = 2 };
// The screen between two people's turns in hot-seat play; -noscreen turns it off.
extern thread_local bool handoverScreen;
// A saved hot-seat game to continue (-load FILE).
extern thread_local Text loadFile;
// A saved or finished game to watch again from its first turn (-watch FILE).
extern thread_local Text watchFile;
// -timedemo N: fly the camera for N frames, print the frame rate and quit;
// 0 plays the battle.
extern thread_local int32_t timedemoFrames;
// -literaldraw: every quad and triangle sent on its own, for comparison.
extern thread_local bool literalDraw;
// -comparedraw: the timedemo draws every pose with both renderers and
// reports both.
extern thread_local bool compareDraw;
// -farview R: terrain in detail out to R cells; 0 keeps the usual window.
extern thread_local int32_t farView;
inline constexpr int32_t maxFarView = 128;
// The hint line over the message line; -nohints turns it off. Only the view
// reads it.
extern thread_local bool showHints;
// -training: the training battle, the small map and armies made for it
// against an Easy computer, in place of any -map and -army.
extern thread_local bool trainingBattle;
inline constexpr const char* trainingMap = "Training.vxt";
inline constexpr const char* trainingArmies[2] = {"training/Recruits.vxa", "training/Sparring.vxa"};
// lastPlayer (the battle state) counts the -army switches, a ninth included.

// Scans argv[1..] left to right. Switch names are matched without regard to
// case, values are taken unchanged; a switch that wants a value but comes last
// has nothing to take and is ignored. "-net -" takes its line from `input`;
// when none comes the link stays "-", which the net game refuses by name.
void parseSwitches(int argc, const char* const* argv, std::istream& input = std::cin);

// Back to the values before any switch was read.
void resetSwitches();

// True when the e-mail file names an existing file: the battle is then
// continued from it and needs no map and no armies.
bool continuesFromEmailFile();

// A new battle needs a map and one to eight armies.
bool describesNewBattle();

// What VXM --help says of the program and of every switch above.
const ProgramInfo& battleProgramInfo();

} // namespace vxm
