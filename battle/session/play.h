// The battle as it is played at a window: whose seat gives the next tick,
// the computer hurried by Space, the view that follows the unit the computer
// acts with, the hand-over screen between people, autosave and F2,
// watching the turns a game file brought, and the end of the battle.
//
// The window (vxm/main.cpp) is a Desk: it reads the person's input and
// keys and does what a tick asks of the pointer; everything that decides
// what happens next is here, with no window, GL or sound of its own.
#pragma once

#include <cstdint>

#include "battle/core/logicTick.h"
#include "battle/view/view.h"

namespace vxm::session {

// What the person at the window does besides a tick's input.
struct DeskKeys {
    bool enter = false;  // on the hand-over screen: show the battle
    bool space = false;  // held: hurry the computer; watching: the next turn
    bool save = false;   // F2, hot-seat play
    bool watch = false;  // R: watch the turns the file brought
    bool escape = false; // stop watching
    bool fast = false;   // F held while watching
    bool eyes = false;   // Tab: watching a game, the next army's eyes
    bool back = false;   // left arrow: watching a game, a turn back
    bool forth = false;  // right arrow: a turn forth
};

class Desk {
public:
    virtual ~Desk() = default;
    // The person's input for a tick, the picked cell included.
    virtual InputSnapshot readInput() = 0;
    virtual DeskKeys readKeys() = 0;
    // What a tick asks of the window: the pointer back to the middle, F9
    // released before the next phase.
    virtual void afterTick(const TickOutcome& outcome) = 0;
};

// Play begins on the loaded battle: the people sit at `desk`, the computer
// takes its players, hand-overs close the turn record and autosave.
void beginPlay(Desk& desk, bool handoverScreen);

// Runs whatever is due by the window's clock (timerTicks): ticks of the
// current seat, the hand-over screen's wait, watching.
void playDue();

// For a program that plays the turns itself (net play): watching the turns
// the battle brought (receiveTurns), R starting it when `mayStart`. While
// it runs it takes the window's clock, and the battle is put back as the
// turn began when it stops. True while watching.
bool watchTurnsDue(Desk& desk, bool mayStart);

// The window shows the hand-over screen instead of the battle.

// What the window shows: the battle, the hand-over screen, or once the
// battle is over the closing screen, which Enter turns into the battle to
// look around (no more turns: only the view moves) and back.
enum class Screen { Battle, Handover, Closing };
Screen screenShowing();

} // namespace vxm::session
