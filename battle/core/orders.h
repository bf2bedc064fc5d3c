// Orders: what the current player's clicks and keys do to the battle, the
// checks each order makes and the reports it posts.
//
// Refused orders change nothing; only the refusals with a report of their own
// say anything.
#pragma once

#include "battle/state/battleState.h"

namespace vxm {

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The left-button order at cell (cx, cy), for the current phase.
void clickAt(int cx, int cy, Modifiers held);

void recallHotkey(int digit);
void storeHotkey(int digit);

// Swaps the selected unit's shell slot.
void switchShell();

// Alt + click in the attack phase with the selected unit; each returns
// whether it acted.
bool fireOrder(int cx, int cy);
bool resupplyOrder(int cx, int cy);

// The selected unit of currentPlayer, or nullptr when none (or when the
// selection names no slot).
Unit* selectedRecord();

} // namespace vxm
