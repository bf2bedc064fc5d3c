// One logic tick of the battle: the keys, the mouse and the camera, the click
// orders, the Alt path field, the move step, the end-phase key and the
// projectiles, run from a snapshot of the input so that no window is needed.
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

// The view of the battle at this thread's window: the camera, in cells
// relative to the map centre and in degrees, and what it shows. It belongs
// to the thread, not to a battle: a server or test thread stepping battles
// of its own never touches the window's.
extern thread_local constinit float cameraX;
extern thread_local constinit float cameraZ;
extern thread_local constinit float cameraHeight;
extern thread_local constinit float yaw;
extern thread_local constinit float pitch;
extern thread_local constinit bool showShadows;
// Whose eyes the window shows: -1 for the current player's. While a computer
// plays, or a turn is replayed, a person's own player is shown instead, so
// that nothing hidden from that person reaches the screen. Set by the
// session; the view reads it.
extern thread_local constinit int viewPlayer;
extern thread_local constinit float pickX;
extern thread_local constinit float pickY;
// The window's 50 ms timer count: paces the loop and the view's animations;
// the rules never read it. The battle program's timer callback advances it.
extern volatile int32_t timerTicks;
extern thread_local constinit int32_t frameCounter;

// The camera as one value, for whoever keeps a camera of their own (a
// watcher) or flies it (the timedemo).
struct CameraPose {
    float x = 0, z = 0, height = 10, yaw = 0, pitch = 45;
};
CameraPose cameraPose();
void setCameraPose(const CameraPose& pose);

// Over the player's start point, height 10, pitch 45, facing the map centre.
void resetCamera(int player);

// Camera, latches, counters and cursor back to their start values.
void resetLogicTick();

TickOutcome runLogicTick(const InputSnapshot& input);

// The view's part of a tick alone (the right button turns the view, with Alt
// it raises and lowers it, the screen edges scroll): for a watcher, whose
// input steers only their own camera while a recorded turn plays.
TickOutcome steerCamera(const InputSnapshot& input);

} // namespace vxm
