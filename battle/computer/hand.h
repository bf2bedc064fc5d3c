// The hand that works the controls for a player who is not a person.
//
// A computer player never calls an order function: it queues what it wants
// done here, and the hand turns each wish into the ticks a person's mouse and
// keys would give (press, release, modifiers held, the picked cell), one
// snapshot per logic tick. Every rule, refusal, charge and message of the
// click orders therefore applies to it, and a record of the snapshots replays
// its turn exactly like a person's.
#pragma once

#include <deque>

#include "battle/core/logicTick.h"

namespace vxm::computer {

class OrderHand {
public:
    // Nothing queued and nothing waited for.
    bool idle() const { return steps.empty(); }
    void clear() { steps.clear(); }

    // A plain click: places the unit in placement, selects otherwise.
    void click(int x, int y);
    // Select the unit on (ux, uy), preview the path to (tx, ty) with Alt,
    // Ctrl-click there and wait until the unit stands again.
    void move(int ux, int uy, int tx, int ty);
    // Select the unit on (ux, uy), switch its shell slot when asked, and
    // Alt-click (tx, ty): the fire order, then the resupply order.
    void altClick(int ux, int uy, int tx, int ty, bool switchShell);
    void endPhase();
    void waitForProjectiles();
    // Ticks with nothing pressed, so a watcher can follow.
    void pause(int ticks);

    // The snapshot for the next logic tick, with the cell the hand points at
    // (kept from tick to tick, as a pointer stays where it was put).
    InputSnapshot next();

private:
    enum class Wait { None, UnitMoving, Projectiles };
    struct Step {
        InputSnapshot input;
        int cx = -1; // -1: the pointer stays where it is
        int cy = -1;
        Wait wait = Wait::None;
    };
    void press(InputSnapshot down, int cx, int cy);
    InputSnapshot pointing(InputSnapshot in) const;
    std::deque<Step> steps;
    int32_t cursorX_ = 0;
    int32_t cursorY_ = 0;
};

} // namespace vxm::computer
