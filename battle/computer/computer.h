// The computer player: plays a whole turn of any player it is asked to, by
// the same orders as a person, deciding only from what that player may know.
//
// It produces input rather than calling orders: each call gives the snapshot
// for the next logic tick and sets the picked cell that tick's orders read.
// The caller runs the tick (runLogicTick) at once. A window does so at game
// speed so that people can follow; the arena and the tests do so headless.
#pragma once

#include <string>

#include "battle/core/logicTick.h"
#include "battle/data/binaryIo.h"
#include "battle/state/battleState.h"

namespace vxm::computer {

// The next tick's input for currentPlayer, whoever that is.
InputSnapshot computerTick();

// The unit the computer acts with now (a slot of currentPlayer), or -1; the
// view follows it.
int actingUnit();

// Forgets every plan and everything seen: a new battle.
void resetComputer();

// The computer's blocks of the game file: which players the computer plays,
// how well, what each of them has seen, where it has searched for an enemy
// out of sight and its battle clock (below), so that an e-mail or net game,
// each turn played in a fresh run, keeps them all. Attach once at start-up;
// restore after a game file has been loaded. A damaged block is left out and
// named in `warning`; the battle goes on without it.
void attachToGameFile();
void restoreFromGameFile(std::string& warning);

// What the computer keeps over the whole battle beside what it saw and where
// it searched: when it first met the enemy and last exchanged fire (the
// stand-off clock that makes it bolder), where the middle of its line stood,
// and since when each enemy it remembers has stood where it was seen. As the
// data of an extra block, for the players in `mask`, and back. Decoding
// checks everything against the memory already restored before it changes
// anything; false on a damaged block.
Bytes encodeBattleClock(uint32_t mask);
bool decodeBattleClock(const Bytes& data);

// How well the computer plays `player`: how many plans it weighs, how far
// ahead it looks and how often it errs on purpose. A level never changes what
// the computer may know or do. Kept with the switches (-cpulevel) and in the
// game file.
void setLevel(int player, ComputerLevel level);
ComputerLevel levelOf(int player);

// Thinking time (processor time) of the last phase played, in microseconds,
// the most any phase took and the sum over the phases played since the last
// reset; and the most one tick took, which is how long a window that asks
// the computer for each tick's input can go without drawing a frame.
struct ThinkingTime {
    double lastPhase = 0;
    double worstPhase = 0;
    double totalPhases = 0;
    int phases = 0;
    double worstTick = 0;
};
ThinkingTime thinkingTime();
void resetThinkingTime();

} // namespace vxm::computer
