// Every turn of a battle from its first, so that the whole battle can be
// watched again (VXM -watch): the battle as its first recorded turn began,
// then each turn's player, dice seed and every tick's input. Played again in
// order from the opening, the turns rebuild the battle turn for turn.
//
// The history travels in an extra block of every save (hot-seat saves, the
// autosave, the e-mail file), so that each run carries on the one it was
// given. The opening is kept deflated and the ticks as runs, so a
// thirty-round battle costs a few hundred kilobytes. The block comes from
// other players: every count and size is bounded and checked, and a damaged
// block is dropped whole (the battle is then watched from where this run
// began).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/core/emailGame.h"
#include "turnRecord.h"

namespace vxm {

inline constexpr int32_t battleHistoryVersion = 1;
// More turns than eight players play in a very long day.
inline constexpr int32_t mostHistoryTurns = 20000;

struct HistoryTurn {
    int32_t player = 0;
    uint32_t seed = 0;
    std::vector<TickRun> runs;
};

struct BattleHistory {
    Bytes opening; // the battle's own stream as the first turn began
    std::vector<HistoryTurn> turns;
};

ExtraBlock encodeBattleHistory(const BattleHistory& history);
// False with a sentence in `error`, `history` then empty.
bool decodeBattleHistory(const Bytes& data, BattleHistory& history, std::string& error);
// The block's data with one more turn, its opening left packed as it is: a
// server adds a turn to every game it keeps, and packing the opening afresh
// each time would cost more than checking the turn. The turns already there
// are walked for their sizes only. False with a sentence, the block then
// unchanged, when it is not a history this program reads (or is full).
bool appendToHistoryBlock(Bytes& data, const HistoryTurn& turn, std::string& error);

// The turns `player` has not seen (a player who joins a net game): those
// after their last turn in the history, all when they have not played yet,
// the latest mostRecordedTurns at most, each with the battle as it began,
// rebuilt by playing the history from its opening. The battle is left as
// the last turn ended, in `end` as its next turn begins. Empty when the
// history cannot be played.
std::vector<TurnRecord> turnsSinceLast(const BattleHistory& history, int player, Bytes& end);

// The history of the battle this program plays. Begun as the battle's
// first turn here begins: from the game file's block when it brought one
// (a continued game), else with the battle as it stands for its opening.
void beginHistory(const std::vector<ExtraBlock>& extras, const Bytes& turnStart);
// A turn played to its hand-over.
void addToHistory(const TurnRecord& turn);
const BattleHistory& battleHistory();
void resetHistory();

} // namespace vxm
