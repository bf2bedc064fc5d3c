// Playing recorded turns again by the same logic ticks that played them:
// silently, to check a received file against its record, and on screen, for
// the receiver to watch.
//
// Live play and replay start every turn through enterTurnStart(), so what
// the rules read besides the battle's own blocks (latches, selection, phase,
// path window, projectiles) is the same on both sides and cannot drift.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "battle/core/emailGame.h"
#include "battle/core/logicTick.h"
#include "battle/core/turnFlow.h" // enterTurnStart, which every replayed turn begins with
#include "battle/state/battleState.h"
#include "battle/state/soundDoor.h"
#include "turnRecord.h"

namespace vxm {


// One recorded turn, tick by tick.
class TurnReplay {
public:
    // The turn's start into the battle, the logic primed, the dice seeded.
    // False (battle untouched) when the start is no valid battle.
    bool begin(const TurnRecord& turn, std::string& error);
    bool done() const;
    // Runs the next recorded tick with its picked cell.
    TickOutcome step();
    // The same in two halves, for a caller that runs the tick itself: the
    // next recorded input, then what its tick did.
    InputSnapshot nextTick();
    void noteOutcome(const TickOutcome& outcome);
    // The hand-over came at the last tick, as every recorded turn ends.
    bool endedByHandOver() const { return passedAtEnd_ && !passedEarly_; }

private:
    const TurnRecord* turn_ = nullptr;
    std::size_t run_ = 0;
    int32_t usedOfRun_ = 0;
    bool passedEarly_ = false;
    bool passedAtEnd_ = false;
};

enum class TurnCheck { Matches, Differs, StartNotOurs, OpeningUnchecked };

struct TurnVerdict {
    int32_t player;
    TurnCheck check;
};

// Plays every turn again from its recorded start and compares the outcome,
// byte for byte, with the next turn's start and, for the last, with
// `fileBattle`. The first start must be one `receiver`'s program wrote
// (digest store), unless the battle is still in its opening round before
// the receiver's first turn. The turns are played on a copy of the bound
// battle; the battle itself is only put at its turn start.
std::vector<TurnVerdict> verifyTurnRecords(const TurnRecords& records, const Bytes& fileBattle, int receiver);

} // namespace vxm
