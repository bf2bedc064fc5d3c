#include "battle/session/watchGame.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/outcome.h"
#include "battle/core/turnFlow.h"
#include "battle/record/battleHistory.h"
#include "battle/record/replay.h"
#include "battle/state/messageLine.h"
#include "battle/state/tally.h"
#include "battle/view/view.h"

namespace vxm::session {

namespace {

constexpr int fastTicks = 4;
// A turn start is kept every this many turns, for stepping back: replaying
// up to eight turns silently takes a moment, keeping every start would take
// a million and a half bytes each.
constexpr std::size_t keyframeEvery = 8;

using Tallies = std::array<ArmyTally, playerCount>;

Tallies currentTallies()
{
    Tallies t;
    std::copy(std::begin(battle().armyTallies), std::end(battle().armyTallies), t.begin());
    return t;
}

void putTallies(const Tallies& t) { std::copy(t.begin(), t.end(), battle().armyTallies); }

struct Keyframe {
    std::size_t turn;
    Bytes start;
    Tallies tallies;
};

// The game is played again on a copy of the battle it was read into, bound
// to this thread (and so shown) while it is watched: a copy makes no sound,
// which would tell where unseen shots fell, and saves nothing.
struct GameWatch {
    std::unique_ptr<ScratchBattle> played;
    BattleHistory history;
    std::size_t turn = 0;
    TurnRecord current;
    TurnReplay replay;
    std::vector<Keyframe> keyframes;
    bool paused = false;
    int eyes = 0;
} watch;

// The battle as it stands is the start of turn `turn`: its replay begins.
// A turn start holds the battle's own blocks only, so the shots and hits so
// far are carried over by hand.
void beginWatchedTurn(std::size_t turn)
{
    watch.turn = turn;
    if (turn >= watch.history.turns.size())
        return;
    const Tallies tallies = currentTallies();
    const HistoryTurn& t = watch.history.turns[turn];
    watch.current = TurnRecord{t.player, t.seed, encodeBattle(), t.runs};
    if (turn % keyframeEvery == 0 &&
        std::none_of(watch.keyframes.begin(), watch.keyframes.end(), [&](const Keyframe& k) { return k.turn == turn; }))
        watch.keyframes.push_back({turn, watch.current.start, tallies});
    std::string error;
    LogSilence quiet;
    if (!watch.replay.begin(watch.current, error))
        watch.turn = watch.history.turns.size(); // cannot happen: the stream is our own
    putTallies(tallies);
}

// One recorded tick, moving on to the next turn when this one is done;
// false at the end of the history.
bool playOneTick()
{
    while (watch.turn < watch.history.turns.size() && watch.replay.done())
        beginWatchedTurn(watch.turn + 1);
    if (watch.turn >= watch.history.turns.size())
        return false;
    watch.replay.step();
    return true;
}

// Straight to the start of turn `turn`, from the nearest kept start before
// it, the turns between played silently.
void goToTurn(std::size_t turn)
{
    turn = std::min(turn, watch.history.turns.size());
    const Keyframe* from = nullptr;
    for (const Keyframe& k : watch.keyframes)
        if (k.turn <= turn && (!from || k.turn > from->turn))
            from = &k;
    if (!from)
        return;
    std::string error;
    {
        LogSilence quiet;
        decodeBattle(from->start, "watched turn", error);
    }
    putTallies(from->tallies);
    takeDefeatsAsAnnounced();
    beginWatchedTurn(from->turn);
    while (watch.turn < turn) {
        while (!watch.replay.done())
            watch.replay.step();
        beginWatchedTurn(watch.turn + 1);
    }
}

// Whose eyes: the chosen army's while the battle is undecided, everyone's
// once it is over. The watch never saves, so the sight flags may show all.
void showThroughEyes()
{
    if (!battleOver()) {
        windowView().viewPlayer = std::clamp(watch.eyes, 0, std::max(battle().lastPlayer, 0));
        return;
    }
    windowView().viewPlayer = -1;
    for (Unit& u : battle().units)
        if (u.present)
            u.visible = u.identified = true;
}

void sayWhere()
{
    clearMessages();
    const std::size_t n = watch.history.turns.size();
    postMessage("Tab: eyes  Space: pause  F: faster  arrows: turns  Esc: quit");
    std::string where;
    if (watch.turn < n)
        where = "Turn " + std::to_string(watch.turn + 1) + " of " + std::to_string(n) + ": " +
                battle().armyNames[watch.history.turns[watch.turn].player].str();
    else
        where = battleOver() ? "The battle is over" : "The last turn kept";
    if (!battleOver())
        where += ", seen by " + battle().armyNames[std::clamp(watch.eyes, 0, playerCount - 1)].str();
    if (watch.paused)
        where += " (paused)";
    postMessage(where);
}

} // namespace

namespace {

// The battle and its extra blocks were just read from `file`: its history
// becomes the watch.
bool watchLoaded(const std::string& file, std::string& error)
{
    const ExtraBlock* block = findExtraBlock(loadedExtraBlocks(), BattleHistoryBlock);
    if (!block) {
        error = "game file " + file + " holds no battle history to watch";
        return false;
    }
    BattleHistory history;
    if (!decodeBattleHistory(block->data, history, error)) {
        error = "game file " + file + ": " + error;
        return false;
    }
    {
        LogSilence quiet;
        if (!decodeBattle(history.opening, file, error))
            return false;
    }
    watch.history = std::move(history);
    watch.played = std::make_unique<ScratchBattle>(ScratchBattle::Copy);
    takeDefeatsAsAnnounced();
    enterTurnStart();
    resetCamera(windowView(), battle().currentPlayer);
    beginWatchedTurn(0);
    showThroughEyes();
    sayWhere();
    return true;
}

} // namespace

bool loadWatchedGame(const std::string& file, std::string& error)
{
    stopWatchingGame();
    const EmailLoad loaded = loadEmailGame(file, error);
    if (loaded == EmailLoad::NoFile) {
        error = "game file " + file + " not found";
        return false;
    }
    if (loaded != EmailLoad::Loaded)
        return false;
    return watchLoaded(file, error);
}

bool watchGameStream(const Bytes& stream, const std::string& name, std::string& error)
{
    stopWatchingGame();
    {
        LogSilence quiet;
        if (!decodeBattle(stream, name, error))
            return false;
    }
    return watchLoaded(name, error);
}

bool watchingGame() { return watch.played != nullptr; }

TickOutcome watchGameStep(const InputSnapshot& look, const WatchControls& c)
{
    if (!watchingGame())
        return {};
    if (c.quit)
        battle().outlets->quitRequested = true;
    if (c.eyes)
        watch.eyes = watch.eyes >= battle().lastPlayer ? 0 : watch.eyes + 1;
    if (c.pause)
        watch.paused = !watch.paused;
    {
        // Nothing in the log: nothing new is played.
        LogSilence silence;
        if (c.back)
            goToTurn(watch.turn == 0 ? 0 : watch.turn - 1);
        else if (c.forth)
            goToTurn(watch.turn + 1);
        for (int i = 0; !watch.paused && i < (c.fast ? fastTicks : 1); ++i)
            if (!playOneTick())
                break;
    }
    showThroughEyes();
    const TickOutcome out = steerCamera(windowView(), look);
    sayWhere();
    return out;
}

std::size_t watchedTurn() { return watch.turn; }
std::size_t watchedTurnCount() { return watch.history.turns.size(); }
int watchEyes() { return watch.eyes; }

void stopWatchingGame() { watch = GameWatch{}; }

} // namespace vxm::session
