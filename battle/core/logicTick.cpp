/*
 * Runs one battle tick from an input snapshot, in a fixed order: message clock, digit hotkeys, W
 * shell switch, the left-button click, the Alt path field, the selected unit's move step, the F9
 * end phase, then projectiles and defeat announcements. Key edges are kept in battle().latched
 * between ticks, so resetLogicTick must clear them for a fresh battle. The overload taking a
 * Battle binds it with BattleScope and runs the snapshot-only version.
 */
#include "logicTick.h"

#include "battle/state/battleState.h"
#include "battle/state/messageLine.h"
#include "battle/core/orders.h"
#include "battle/core/pathField.h"
#include "battle/core/turnFlow.h"
#include "battle/simulation/projectiles.h"

namespace vxm {

namespace {

void hotkeyKeys(const InputSnapshot& in)
{
    // There is no latch here, so each held digit acts on every tick it is down. With Shift it
    // stores the selection; without Shift it recalls it.
    for (int d = 0; d < 10; ++d) {
        if (!in.digits[d])
            continue;
        if (in.shift)
            storeHotkey(d);
        else
            recallHotkey(d);
    }
}

// True on the tick a key goes down.
bool pressed(bool down, bool& latch)
{
    bool edge = down && !latch;
    latch = down;
    return edge;
}

bool selectedUnitMoving()
{
    const Unit* u = selectedRecord();
    return u && u->moving;
}

} // namespace

void resetLogicTick()
{
    battle().outlets->quitRequested = false;
    battle().logicTicks = 0;
    battle().pathPreviewX = battle().pathPreviewY = 0;
    battle().latched = InputLatches{};
    takeDefeatsAsAnnounced();
}

TickOutcome runLogicTick(Battle& b, const InputSnapshot& in)
{
    BattleScope scope(b);
    return runLogicTick(in);
}

TickOutcome runLogicTick(const InputSnapshot& in)
{
    TickOutcome out;
    const int32_t turnsBefore = battle().turnsPassed;
    battle().logicTicks += 1;
    advanceMessageClock();

    hotkeyKeys(in);
    if (pressed(in.keyW, battle().latched.w))
        switchShell();

    // The order is given on release. The latch is set while the button is down, and the first tick
    // with it up clicks at that tick's cursor and modifiers.
    if (in.leftButton) {
        battle().latched.left = true;
    } else if (battle().latched.left) {
        battle().latched.left = false;
        clickAt(in.cursorX, in.cursorY, Modifiers{in.shift, in.ctrl, in.alt});
    }

    if (pressed(in.alt, battle().latched.alt)) {
        computePathField(in.cursorX, in.cursorY);
        battle().pathPreviewX = in.cursorX;
        battle().pathPreviewY = in.cursorY;
    }

    // This step runs after the click, so a Ctrl-click move order takes its first step in the same
    // tick.
    if (selectedUnitMoving())
        moveStep(battle().selectedUnit);

    // The latch clears only when F9 is up. A refused press leaves it clear, so holding F9 ends the
    // phase on the first tick it is allowed.
    if (!in.keyF9) {
        battle().latched.f9 = false;
    } else if (!battle().latched.f9 && battle().phase != PlacementPhase && !selectedUnitMoving()) {
        battle().latched.f9 = true;
        endPhase();
        out.endPhaseRan = true;
    }

    updateProjectiles();
    announceDefeats();
    // This is true whenever the tick changed turnsPassed, whether through F9 or through anything
    // called above.
    out.turnPassed = battle().turnsPassed != turnsBefore;
    return out;
}

} // namespace vxm
