#include "battle/session/watch.h"

#include <optional>
#include <string>

#include "battle/core/emailGame.h"
#include "battle/record/replay.h"
#include "battle/record/turnRecorder.h"
#include "battle/record/turnStart.h"
#include "battle/session/session.h"
#include "battle/state/battleState.h"
#include "battle/state/messageLine.h"
#include "battle/view/view.h"

namespace vxm::session {

namespace {

// The turns are played on a copy of the battle, bound to this thread (and
// so drawn by the window) while they are watched: a copy makes no sound,
// which would tell where unseen shots fell, and saves nothing at their
// hand-overs; the battle itself is never touched.
struct Watch {
    std::size_t turn = 0;
    RecordSeat seat;
    std::optional<ScratchBattle> played;
} watch;

void startWatchTurn()
{
    std::string error;
    while (watch.turn < receivedTurns().size() && !watch.seat.begin(receivedTurns()[watch.turn], error))
        ++watch.turn;
}

void stopWatching()
{
    watch.played.reset();
    beginTurn(currentTurnSeed());
    restartTurnRecord();
    clearMessages();
}

} // namespace

bool watchingTurns() { return watch.played.has_value(); }

void stopWatchingTurns()
{
    if (watchingTurns())
        stopWatching();
}

bool startWatching(int watcher)
{
    if (receivedTurns().empty() || encodeBattle() != turnStartBattle()) {
        postMessage("Nothing to watch now, Sir!");
        return false;
    }
    watch.played.emplace(ScratchBattle::Copy);
    watch.turn = 0;
    windowView().viewPlayer = watcher;
    startWatchTurn();
    return true;
}

TickOutcome watchStep(const InputSnapshot& look, int ticks, bool skip, bool stop)
{
    if (!watchingTurns())
        return {};
    if (skip) {
        ++watch.turn;
        startWatchTurn();
    }
    for (int i = 0; i < ticks && watch.turn < receivedTurns().size(); ++i) {
        if (watch.seat.done()) {
            ++watch.turn;
            startWatchTurn();
            continue;
        }
        runLogicTick(watch.seat.nextInput());
    }
    const TickOutcome out = steerCamera(windowView(), look);
    // The message line says what is shown; the recorded player's own
    // messages would tell too much.
    clearMessages();
    if (watch.turn < receivedTurns().size())
        postMessage("Watching the turn of " + battle().armyNames[receivedTurns()[watch.turn].player].str() +
                    " - Space: next turn, Escape: stop, F: faster");
    if (watch.turn >= receivedTurns().size() || stop)
        stopWatching();
    return out;
}

} // namespace vxm::session
