#include "turnFlow.h"

#include <string>

#include "battle/core/battleState.h"
#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/core/messageLine.h"
#include "battle/core/pathField.h"
#include "battle/core/switches.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"

namespace vxm {

std::string_view phaseText(int p)
{
    switch (p) {
    case PlacementPhase: return "Placement phase";
    case MovementPhase: return "Movement phase";
    case AttackPhase: return "Attack phase";
    default: return "Phase Error";
    }
}

void nextUnitToPlace()
{
    selectedUnit = -1;
    for (int slot = slotsPerPlayer - 1; slot >= 0; --slot) {
        const Unit& u = unitAt(currentPlayer, slot);
        if (u.present && !u.placed) {
            selectedUnit = slot; // placed from the last army slot down to the Head Quarters
            return;
        }
    }
    phase = MovementPhase;
    updateVisibility();
    for (int slot = 0; slot < slotsPerPlayer; ++slot) {
        Unit& u = unitAt(currentPlayer, slot);
        if (!u.present)
            continue;
        // Last turn's movement is paid for only now, so the HUD shows fuel
        // minus moveUsed until then.
        u.stepProgress = 0.0f;
        u.fuel -= u.moveUsed;
        u.moveUsed = 0.0f;
        u.moving = false;
        u.hasActed = false;
    }
}

namespace {

void saveTurn()
{
    std::string error;
    if (saveEmailGame(emailFile.str(), error)) {
        quitRequested = true;
        return;
    }
    // Quitting now would lose the turn just played: stay, say so, keep the log.
    postMessage("Could not save the e-mail game, Sir!");
    logWrite("Could not save the e-mail game: " + error + "\n");
}

void passTurn()
{
    currentPlayer += 1;
    if (currentPlayer > lastPlayer) {
        currentPlayer = 0;
        roundNumber += 1;
    }
    phase = PlacementPhase;
    resetCamera(currentPlayer);
    updateVisibility();
    nextUnitToPlace();
    if (!emailFile.empty())
        saveTurn();
}

} // namespace

void endPhase()
{
    if (projectilesInFlight()) {
        postMessage("Can't end turn.  Projectiles in motion");
        return;
    }
    phase += 1;
    if (phase > AttackPhase)
        passTurn();
    if (phase == AttackPhase)
        updateVisibility();
    releasePathWindow();
}

} // namespace vxm
