// The battle program's side of turn records: every tick's input is noted,
// every hand-over closes one turn and seeds the next, and every save carries
// the turns the receiver has not seen with the seed of the receiver's turn.
// A continued e-mail game is checked against its record before it starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/core/logicTick.h"
#include "turnRecord.h"

namespace vxm {

// The battle is loaded (or built) and about to begin. A continued game takes
// its turns to watch and its dice from the file, a new one seeds from the
// clock. A received e-mail turn (`check`) is played again first, and what
// does not match is posted and logged; a resumed hot-seat game was written
// and is read at one desk, with nothing to hold it against. Registers the
// source of the record block for every later save.
void startRecording(bool continued, bool check);

// The tick's input and the cell it picks, before the tick runs.
void recordTick(const InputSnapshot& input);

// At each hand-over, after the next player's start-of-turn reset.
void recordHandOver();

// The turns the receiving player can watch: those the file brought.
const std::vector<TurnRecord>& receivedTurns();

// Turns to watch that came another way than in the game file (a net game
// rebuilds them from its history), and the seed of the turn now beginning,
// which watching puts back when it stops.
void receiveTurns(std::vector<TurnRecord> turns, uint32_t seed);

// The seed of the turn now being played.
uint32_t currentTurnSeed();

// Forgets the input noted since the turn began; for when the turn is put back
// to its start (after watching), so that the record plays the same turn.
void restartTurnRecord();

// A seed taken from the clock.
uint32_t clockSeed();

// Back to a fresh program's state (tests).
void resetRecording();

} // namespace vxm
