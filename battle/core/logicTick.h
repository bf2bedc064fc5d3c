// One logic tick of the battle: the keys, the click orders, the Alt path
// field, the move step, the end-phase key and the projectiles, run from a
// snapshot of the input so that no window is needed.
//
// The battle program fills the snapshot from Allegro's key, key_shifts and
// mouse state 20 times a second; tests build snapshots by hand. Nothing here
// ever waits: what the program's loop must do after the tick (wait for F9 to
// come up, put the pointer back in the middle) comes back in TickOutcome.
#pragma once

#include <array>
#include <cstdint>

namespace vxm {

struct InputSnapshot {
    std::array<bool, 10> digits{}; // keys 0..9
    bool keyS = false;
    bool keyW = false;
    bool keyF9 = false;
    bool shift = false; // modifiers; alt is also the Alt key of the path field
    bool ctrl = false;
    bool alt = false;
    int mouseX = 320; // screen pixels of a 640 x 480 screen
    int mouseY = 240;
    bool leftButton = false;
    bool rightButton = false;
    int mickeyX = 0; // mouse travel since the last tick
    int mickeyY = 0;
    // The cell under the pointer as whoever made this input picked it: the
    // window's view, the computer's hand, a record, the network. The rules
    // read it only from here, so that a tick depends on nothing else.
    int32_t cursorX = 0;
    int32_t cursorY = 0;

    bool operator==(const InputSnapshot&) const = default;
};

// A left click at cell (x, y) as the two ticks that make it: the press, then
// the release on which the order is given.
inline std::array<InputSnapshot, 2> clickInputs(int32_t x, int32_t y, bool ctrl = false, bool alt = false,
                                                bool shift = false)
{
    InputSnapshot down;
    down.cursorX = x;
    down.cursorY = y;
    down.ctrl = ctrl;
    down.alt = alt;
    down.shift = shift;
    down.leftButton = true;
    InputSnapshot up = down;
    up.leftButton = false;
    return {down, up};
}

struct TickOutcome {
    bool endPhaseRan = false;   // the loop waits until F9 is up
    bool centrePointer = false; // the loop moves the pointer to (320, 240)
    bool turnPassed = false;    // the turn went to another player in this tick
};

struct Battle;

// Latches, the tick count and the path preview back to their start values.
void resetLogicTick();

// A tick of `b`'s rules. The view (camera, shadows, picking) is not the
// rules' business: a window steers its own View with the same input.
TickOutcome runLogicTick(Battle& b, const InputSnapshot& input);
// The same on the battle bound to this thread.
TickOutcome runLogicTick(const InputSnapshot& input);

} // namespace vxm
