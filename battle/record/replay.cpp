/*
 * Plays a recorded turn back tick by tick, and uses that to check the turns a file brought.
 * TurnReplay decodes the turn's start into the battle, primes it with enterTurnStart and seeds the
 * dice. It then hands out the recorded inputs run by run, noting whether the hand-over fell on the
 * last tick. verifyTurnRecords plays each turn inside a ScratchBattle and compares the encoded
 * result with the next turn's start, or with the file's battle for the last turn.
 */
#include "replay.h"

#include <cstdlib>

#include "battle/simulation/dice.h"
#include "battle/state/battleState.h"
#include "battle/core/log.h"
#include "battle/state/messageLine.h"
#include "battle/core/pathField.h"
#include "battle/state/soundDoor.h"
#include "battle/core/turnFlow.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"
#include "digestStore.h"

namespace vxm {

bool TurnReplay::begin(const TurnRecord& turn, std::string& error)
{
    {
        LogSilence quiet;
        // When the decode fails, turn_ and the run cursor are not touched, so done() answers as it
        // did before the call.
        if (!decodeBattle(turn.start, "turn record", error))
            return false;
    }
    turn_ = &turn;
    run_ = 0;
    usedOfRun_ = 0;
    passedEarly_ = passedAtEnd_ = false;
    enterTurnStart();
    seedDice(turn.seed);
    return true;
}

bool TurnReplay::done() const { return !turn_ || run_ >= turn_->runs.size(); }

InputSnapshot TurnReplay::nextTick()
{
    if (done())
        return {};
    const TickRun& run = turn_->runs[run_];
    const InputSnapshot tick = run.tick;
    // A run of count 3 hands out its tick on three calls: usedOfRun_ goes to 1, then 2, then
    // reaches 3. The cursor then moves to the next run with usedOfRun_ back at 0.
    if (++usedOfRun_ >= run.count) {
        ++run_;
        usedOfRun_ = 0;
    }
    return tick;
}

void TurnReplay::noteOutcome(const TickOutcome& outcome)
{
    // done() is read after the tick was taken. A pass on the very last tick therefore sets
    // passedAtEnd_, and a pass on any earlier tick sets passedEarly_.
    if (outcome.turnPassed)
        (done() ? passedAtEnd_ : passedEarly_) = true;
}

TickOutcome TurnReplay::step()
{
    if (done())
        return {};
    const TickOutcome outcome = runLogicTick(nextTick());
    noteOutcome(outcome);
    return outcome;
}

namespace {

// The receiver's first turn has not come yet: no state of its own to start
// from, so the opening cannot be held against anything it wrote.
bool beforeReceiversFirstTurn(int receiver) { return battle().roundNumber == 0 && battle().currentPlayer < receiver; }

TurnCheck playAgain(const TurnRecord& turn, const Bytes& expectedEnd)
{
    TurnReplay replay;
    std::string error;
    if (!replay.begin(turn, error))
        return TurnCheck::Differs;
    while (!replay.done())
        replay.step();
    if (!replay.endedByHandOver())
        return TurnCheck::Differs;
    enterTurnStart(); // as the hand-over hook does live
    return encodeBattle() == expectedEnd ? TurnCheck::Matches : TurnCheck::Differs;
}

} // namespace

std::vector<TurnVerdict> verifyTurnRecords(const TurnRecords& records, const Bytes& fileBattle, int receiver)
{
    std::vector<TurnVerdict> verdicts;
    {
        ScratchBattle scratch;
        for (std::size_t i = 0; i < records.turns.size(); ++i) {
            const TurnRecord& turn = records.turns[i];
            const Bytes& end = i + 1 < records.turns.size() ? records.turns[i + 1].start : fileBattle;
            TurnCheck check = playAgain(turn, end);
            // Only the first turn's start is looked up among the states this program wrote. A
            // start not found there is still accepted if it decodes to round 0 before the
            // receiver's seat.
            if (i == 0 && check == TurnCheck::Matches && !wroteState(turn.start)) {
                LogSilence quiet;
                std::string error;
                const bool opening = decodeBattle(turn.start, "turn record", error) && beforeReceiversFirstTurn(receiver);
                check = opening ? TurnCheck::OpeningUnchecked : TurnCheck::StartNotOurs;
            }
            verdicts.push_back({turn.player, check});
        }
    }
    // As the battle stood when the checks played on it themselves.
    enterTurnStart();
    clearMessages();
    return verdicts;
}

} // namespace vxm
