#include "battle/session/play.h"

#include <memory>

#include "battle/computer/computer.h"
#include "battle/core/log.h"
#include "battle/core/outcome.h"
#include "battle/core/turnFlow.h"
#include "battle/record/hotSeat.h"
#include "battle/record/turnRecorder.h"
#include "battle/session/session.h"
#include "battle/session/watch.h"
#include "battle/session/watchGame.h"
#include "battle/simulation/visibility.h"
#include "battle/state/battleState.h"
#include "battle/view/view.h"
#include "battle/state/messageLine.h"

namespace vxm::session {

namespace {

Desk* desk = nullptr;
DeskKeys lastKeys;          // for presses: a key acts once when it goes down
int lastPerson = -1;        // whose eyes the window shows while the computer plays
bool handoverWanted = false;
bool handoverShown = false;
bool enterWasUp = false;
bool battleEnded = false;   // seen over: no seat plays again
bool closingShown = false;

// A turn of an e-mail game: the hand-over saves it, so there is no hot-seat
// save, autosave or hand-over screen.
bool emailGame() { return !battle().outlets->saveFile.empty(); }

bool pressed(bool now, bool before) { return now && !before; }

// Whether the person watching the computer play sees the unit.
bool watcherSees(const Unit& u)
{
    if (windowView().viewPlayer < 0 || windowView().viewPlayer == battle().currentPlayer)
        return u.visible;
    static bool sees[unitTableSize], identifies[unitTableSize];
    sightOf(windowView().viewPlayer, sees, identifies);
    return sees[&u - battle().units];
}

// Over the unit the computer acts with, the way a person would look at it,
// but only where the person watching may see it: following a unit hidden
// from them would give its position away.
void followActingUnit()
{
    const int slot = computer::actingUnit();
    if (slot < 0)
        return;
    const Unit& u = unitAt(battle().currentPlayer, slot);
    if (!u.present || !u.placed || !watcherSees(u))
        return;
    constexpr float viewDistance = 10.0f; // at pitch 45 and height 10 the view centres this far ahead
    const float wantX = u.x + 0.5f - static_cast<float>(battle().mapWidth / 2);
    const float wantZ = u.y + 0.5f - static_cast<float>(battle().mapHeight / 2) + viewDistance;
    CameraPose& c = windowView().camera;
    c.yaw = 0.0f;
    c.pitch = 45.0f;
    c.height = 10.0f;
    c.x += (wantX - c.x) * 0.25f;
    c.z += (wantZ - c.z) * 0.25f;
}

// The person whose eyes the window shows while a computer plays: the last
// person who played, or before anyone has, the first person in turn order.
void followViewer()
{
    if (!isComputerPlayer(battle().currentPlayer)) {
        lastPerson = battle().currentPlayer;
        windowView().viewPlayer = -1;
        return;
    }
    if (lastPerson < 0)
        for (int p = 0; p <= battle().lastPlayer && lastPerson < 0; ++p)
            if (!isComputerPlayer(p))
                lastPerson = p;
    windowView().viewPlayer = lastPerson;
}

// Each hand-over, after the next player's start-of-turn reset and before an
// e-mail game saves: the record closes the turn and takes the next one's
// start, and hot-seat play keeps an autosave.
void onTurnPassed()
{
    recordHandOver();
    if (!emailGame())
        autosaveHotSeat();
}

// Hot-seat play between two people: the battle waits behind the hand-over
// screen until the next player presses Enter.
void considerHandover(int previousPerson)
{
    handoverShown = handoverWanted && !emailGame() && !isComputerPlayer(battle().currentPlayer) && previousPerson >= 0 &&
                    previousPerson != battle().currentPlayer;
    enterWasUp = false;
}

// Ticks that fall due behind the screen are dropped, not run later: the
// next turn begins when its player is there to play it.
void waitAtHandover(int32_t clock, const DeskKeys& keys)
{
    battle().logicTicks = clock;
    if (keys.enter && enterWasUp)
        handoverShown = false;
    enterWasUp = !keys.enter;
}

void runOneTick()
{
    const int player = battle().currentPlayer;
    const bool computer = isComputerPlayer(player);
    const std::shared_ptr<Seat> seat = seatOf(player);
    const InputSnapshot input = seat ? seat->nextInput() : InputSnapshot{};
    if (computer)
        followActingUnit();
    TickOutcome outcome = stepTick(input);
    outcome.centrePointer = steerView(windowView(), input).centrePointer;
    if (outcome.turnPassed)
        resetCamera(windowView(), battle().currentPlayer); // over the next player's start
    desk->afterTick(outcome);
    if (outcome.turnPassed) {
        const int previousPerson = lastPerson;
        followViewer();
        considerHandover(previousPerson);
        if (computer)
            logWrite("Computer played the turn of " + battle().armyNames[player].str() + "\n");
    }
}

// Space held while the computer plays runs several of its ticks for each
// tick of the clock; the clock moves on with them, so the loop does not wait
// for it to catch up.
constexpr int hurriedTicks = 4;

void runPendingTicks(const DeskKeys& keys)
{
    while (battle().logicTicks < timerTicks && !handoverShown && !battleOver()) {
        const bool hurry = keys.space && isComputerPlayer(battle().currentPlayer);
        runOneTick();
        for (int extra = 1; hurry && extra < hurriedTicks && isComputerPlayer(battle().currentPlayer) && !battleOver();
             ++extra) {
            timerTicks = timerTicks + 1;
            runOneTick();
        }
    }
}

// The first time play finds the battle over (at the tick that decided it,
// or at once for a finished game continued) the closing screen comes up.
void noticeBattleEnd()
{
    if (battleEnded || !battleOver())
        return;
    battleEnded = closingShown = true;
    enterWasUp = false;
}

// After the end only the view moves, from the person's input; Enter turns
// the closing screen into the battle and back. Nothing is played, so
// nothing more reaches the log.
void lookAround(int32_t clock, const DeskKeys& keys)
{
    if (keys.enter && enterWasUp)
        closingShown = !closingShown;
    enterWasUp = !keys.enter;
    for (; battle().logicTicks < clock; ++battle().logicTicks) {
        const InputSnapshot input = desk->readInput();
        if (!closingShown)
            desk->afterTick(steerCamera(windowView(), input));
    }
}

int32_t watchedClock = 0;

void watchDue(int32_t clock, const DeskKeys& keys)
{
    bool skip = pressed(keys.space, lastKeys.space);
    while (watchingTurns() && watchedClock < clock) {
        ++watchedClock;
        desk->afterTick(watchStep(desk->readInput(), keys.fast ? 4 : 1, skip, keys.escape));
        skip = false;
    }
    if (!watchingTurns()) {
        battle().logicTicks = clock;
        followViewer();
    }
}

// A whole game watched again: one step of it for each tick of the clock.
// The loop passes many times a tick; a key pressed in between waits for
// the next step.
WatchControls pendingControls;

void watchGameDue(int32_t clock, const DeskKeys& keys)
{
    WatchControls& c = pendingControls;
    c.pause = c.pause || pressed(keys.space, lastKeys.space);
    c.fast = keys.fast;
    c.back = c.back || pressed(keys.back, lastKeys.back);
    c.forth = c.forth || pressed(keys.forth, lastKeys.forth);
    c.eyes = c.eyes || pressed(keys.eyes, lastKeys.eyes);
    c.quit = c.quit || pressed(keys.escape, lastKeys.escape);
    for (; battle().logicTicks < clock; ++battle().logicTicks) {
        desk->afterTick(watchGameStep(desk->readInput(), c));
        c = WatchControls{false, keys.fast};
    }
}

} // namespace

void beginPlay(Desk& at, bool handoverScreen)
{
    desk = &at;
    if (watchingGame())
        return; // no seat plays and no turn passes
    handoverWanted = handoverScreen;
    for (int p = 0; p <= battle().lastPlayer; ++p)
        sitDown(p, isComputerPlayer(p) ? std::shared_ptr<Seat>(std::make_shared<ComputerSeat>())
                                       : std::make_shared<PersonSeat>([] { return desk->readInput(); }));
    setTurnPassedHook(onTurnPassed);
    followViewer();
    battleEnded = closingShown = false;
    noticeBattleEnd();
    if (!receivedTurns().empty())
        postMessage("Press R to watch the turns since your last, Sir!");
}

void playDue()
{
    const int32_t clock = timerTicks;
    const DeskKeys keys = desk->readKeys();
    if (watchingGame()) {
        watchGameDue(clock, keys);
        lastKeys = keys;
        return;
    }
    if (!watchingTurns() && !handoverShown && pressed(keys.watch, lastKeys.watch) && startWatching(battle().currentPlayer))
        watchedClock = clock;
    if (watchingTurns())
        watchDue(clock, keys);
    else if (handoverShown)
        waitAtHandover(clock, keys);
    else if (battleEnded)
        lookAround(clock, keys);
    else
        runPendingTicks(keys);
    noticeBattleEnd();
    // What is shown while turns are watched is a copy played on, not the
    // battle to save.
    if (pressed(keys.save, lastKeys.save) && !emailGame() && !watchingTurns())
        saveHotSeatNow();
    lastKeys = keys;
}

bool watchTurnsDue(Desk& at, bool mayStart)
{
    desk = &at;
    const int32_t clock = timerTicks;
    const DeskKeys keys = desk->readKeys();
    if (mayStart && !watchingTurns() && pressed(keys.watch, lastKeys.watch) && startWatching(battle().currentPlayer))
        watchedClock = clock;
    const bool watching = watchingTurns();
    if (watching)
        watchDue(clock, keys);
    lastKeys = keys;
    return watching;
}


Screen screenShowing()
{
    if (handoverShown)
        return Screen::Handover;
    return closingShown && !watchingTurns() ? Screen::Closing : Screen::Battle;
}

} // namespace vxm::session
