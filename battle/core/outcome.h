// The end of a battle and how it went.
//
// A battle of two or more players is over once at most one of them has an
// armed unit left and no shell is in the air: no more turns are played. Its
// outcome is who won (or that no one did) and, for each army, the units it
// fielded, lost and destroyed, the points it destroyed, its shots and hits,
// and the rounds played: what the closing screen shows and the log's one
// outcome line says. The shots, hits and destructions are kept as the battle
// goes (battle/state/tally.h) and travel in an extra block of the game file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/core/emailGame.h"
#include "battle/state/tally.h"

namespace vxm {

bool battleOver();

struct ArmyOutcome {
    int player = 0;
    std::string name;
    int32_t fielded = 0; // units, the Head Quarters among them
    int32_t lost = 0;
    ArmyTally tally;
};

struct BattleOutcome {
    int victor = -1; // -1: no one won
    int32_t rounds = 0;
    std::vector<ArmyOutcome> armies; // player order
};

BattleOutcome battleOutcome();

// "Battle over after 12 rounds. Victor: North. North: ... South: ..."
std::string outcomeLine(const BattleOutcome& outcome);

// Run after every logic tick. The first tick of this run that finds the
// battle over writes the outcome line to the log; when the battle ended in
// this run (not before it was restored) in an e-mail game, the file is saved
// once more, so that the other players learn the end. False when that save
// failed (said on the message line and in the log).
bool settleBattleEnd();
// For a battle just restored: if it is over already, its end was saved by
// the run that played it to the end.
void takeBattleEndAsSaved();
// The outcome has been logged in this run.

// The tallies as an extra block (version first), and back: a block that is
// missing leaves all of them at zero, a damaged one too, said once in the log.
ExtraBlock encodeTalliesBlock();
void restoreTallies(const std::vector<ExtraBlock>& extras);

} // namespace vxm
