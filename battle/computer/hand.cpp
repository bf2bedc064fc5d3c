/*
 * Turns a computer player's wishes into per-tick input snapshots. Each order method appends Steps
 * to a queue: press adds a down tick and an up tick, and other steps can wait for a moving unit or
 * for projectiles. next() hands out one snapshot per logic tick. While a wait holds, it returns
 * empty input, and it stamps every snapshot with the kept cursor cell.
 */
#include "hand.h"

#include "battle/state/battleState.h"
#include "battle/core/orders.h"
#include "battle/simulation/projectiles.h"

namespace vxm::computer {

namespace {

// Only the left button, F9 and W are lifted, so whatever modifiers were set stay down on the
// release tick.
InputSnapshot released(const InputSnapshot& down)
{
    InputSnapshot up = down;
    up.leftButton = false;
    up.keyF9 = false;
    up.keyW = false;
    return up;
}

} // namespace

// A press is one tick down and one tick up, the modifiers held through both:
// the click order runs on the release, with the modifiers of that tick.
void OrderHand::press(InputSnapshot down, int cx, int cy)
{
    steps.push_back({down, cx, cy, Wait::None});
    steps.push_back({released(down), cx, cy, Wait::None});
}

void OrderHand::click(int x, int y)
{
    InputSnapshot down;
    down.leftButton = true;
    press(down, x, y);
}

// The ticks run: select click, a bare Alt tick on the target for the preview, a Ctrl press and
// release there, then a step that holds until the selected unit stops moving.
void OrderHand::move(int ux, int uy, int tx, int ty)
{
    click(ux, uy);
    InputSnapshot alt;
    alt.alt = true;
    steps.push_back({alt, tx, ty, Wait::None});
    InputSnapshot ctrl;
    ctrl.ctrl = true;
    ctrl.leftButton = true;
    press(ctrl, tx, ty);
    steps.push_back({InputSnapshot{}, tx, ty, Wait::UnitMoving});
}

// The W press, when asked for, goes at the unit's cell while it is selected, before the Alt-click.
// The trailing empty step gives one idle tick at the target.
void OrderHand::altClick(int ux, int uy, int tx, int ty, bool switchShell)
{
    click(ux, uy);
    if (switchShell) {
        InputSnapshot w;
        w.keyW = true;
        press(w, ux, uy);
    }
    InputSnapshot alt;
    alt.alt = true;
    alt.leftButton = true;
    press(alt, tx, ty);
    steps.push_back({InputSnapshot{}, tx, ty, Wait::None});
}

void OrderHand::endPhase()
{
    InputSnapshot f9;
    f9.keyF9 = true;
    // A cell of -1 leaves the pointer where the last order put it.
    press(f9, -1, -1);
}

void OrderHand::waitForProjectiles() { steps.push_back({InputSnapshot{}, -1, -1, Wait::Projectiles}); }

void OrderHand::pause(int ticks)
{
    for (int i = 0; i < ticks; ++i)
        steps.push_back({InputSnapshot{}, -1, -1, Wait::None});
}

InputSnapshot OrderHand::next()
{
    while (!steps.empty()) {
        Step& s = steps.front();
        bool waiting = false;
        // With no selected unit, UnitMoving does not wait at all.
        if (s.wait == Wait::UnitMoving) {
            const Unit* u = selectedRecord();
            waiting = u && u->moving;
        } else if (s.wait == Wait::Projectiles) {
            waiting = projectilesInFlight();
        }
        // The cursor moves to a step's cell even while that step is still waiting.
        if (s.cx >= 0) {
            cursorX_ = s.cx;
            cursorY_ = s.cy;
        }
        if (waiting)
            return pointing(InputSnapshot{});
        InputSnapshot in = pointing(s.input);
        const bool wasWait = s.wait != Wait::None;
        steps.pop_front();
        // A finished wait is popped and the loop goes on, so the next step is sent in this same
        // tick rather than after an idle one.
        if (!wasWait)
            return in;
    }
    return pointing(InputSnapshot{});
}

InputSnapshot OrderHand::pointing(InputSnapshot in) const
{
    in.cursorX = cursorX_;
    in.cursorY = cursorY_;
    return in;
}

} // namespace vxm::computer
