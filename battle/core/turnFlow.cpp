#include "turnFlow.h"

#include <algorithm>
#include <string>

#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"
#include "battle/core/outcome.h"
#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/state/messageLine.h"
#include "battle/core/pathField.h"
#include "battle/data/catalogue.h"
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
    battle().selectedUnit = -1;
    for (int slot = slotsPerPlayer - 1; slot >= 0; --slot) {
        const Unit& u = unitAt(battle().currentPlayer, slot);
        if (u.present && !u.placed) {
            battle().selectedUnit = slot; // placed from the last army slot down to the Head Quarters
            return;
        }
    }
    battle().phase = MovementPhase;
    updateVisibility();
    for (int slot = 0; slot < slotsPerPlayer; ++slot) {
        Unit& u = unitAt(battle().currentPlayer, slot);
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
    if (saveEmailGame(battle().outlets->saveFile.str(), error)) {
        battle().outlets->quitRequested = true;
        return;
    }
    // Quitting now would lose the turn just played: stay, say so, keep the log.
    postMessage("Could not save the e-mail game, Sir!");
    logWrite("Could not save the e-mail game: " + error + "\n");
}

void advancePlayer()
{
    battle().currentPlayer += 1;
    if (battle().currentPlayer > battle().lastPlayer) {
        battle().currentPlayer = 0;
        battle().roundNumber += 1;
    }
}

// Smoke lasts through its round and is gone when a later round's turn
// begins, wherever the camera looks, so that sight and the battle's bytes
// depend on the turns played and never on which cells were drawn.
void expireSmoke()
{
    for (int x = 0; x < gridSize; ++x)
        for (int y = 0; y < gridSize; ++y)
            if (battle().grid[x][y].smoke && battle().grid[x][y].smokeUntil < battle().roundNumber)
                battle().grid[x][y].smoke = false;
}

void passTurn()
{
    advancePlayer();
    // A beaten player's turns are skipped; with everyone beaten the turn
    // simply goes round once.
    for (int tries = 0; tries < battle().lastPlayer && isDefeated(battle().currentPlayer); ++tries)
        advancePlayer();
    expireSmoke();
    battle().phase = PlacementPhase;
    updateVisibility();
    nextUnitToPlace();
    battle().turnsPassed += 1;
    if (battle().outlets->turnPassed)
        battle().outlets->turnPassed();
    // A computer's turn is played by the same run; the file goes out to the
    // next person.
    if (!battle().outlets->saveFile.empty() && !isComputerPlayer(battle().currentPlayer))
        saveTurn();
}

bool armed(const Unit& u)
{
    return u.present && !u.destroyed && validTurret(u.turretType) && turretTypes[u.turretType].weaponIndex >= 0;
}

} // namespace

bool isComputerPlayer(int player)
{
    return player >= 0 && player < playerCount && (battle().computerPlayers >> player & 1u) != 0;
}

bool isDefeated(int player)
{
    if (player < 0 || player >= playerCount)
        return false;
    bool fielded = false; // a seat without a single unit has nothing to lose
    for (int slot = 0; slot < slotsPerPlayer; ++slot) {
        const Unit& u = unitAt(player, slot);
        fielded = fielded || u.present;
        if (armed(u))
            return false;
    }
    return fielded;
}

int victor()
{
    if (battle().lastPlayer < 1 || battle().lastPlayer >= playerCount)
        return -1;
    int left = -1;
    for (int p = 0; p <= battle().lastPlayer; ++p) {
        if (isDefeated(p))
            continue;
        if (left >= 0)
            return -1;
        left = p;
    }
    return left;
}

std::string phaseCaption(int player)
{
    std::string caption = std::string(phaseText(battle().phase)) + " - " + battle().armyNames[player].str();
    if (int v = victor(); v >= 0)
        caption += " - Victor: " + battle().armyNames[v].str();
    return caption;
}

void announceDefeats()
{
    for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p) {
        if ((battle().defeatsAnnounced >> p & 1u) || !isDefeated(p))
            continue;
        battle().defeatsAnnounced |= 1u << p;
        postMessage(battle().armyNames[p].str() + " is defeated, Sir!");
    }
    settleBattleEnd();
}

void takeDefeatsAsAnnounced()
{
    battle().defeatsAnnounced = 0;
    for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p)
        if (isDefeated(p))
            battle().defeatsAnnounced |= 1u << p;
    takeBattleEndAsSaved();
}

void setTurnPassedHook(std::function<void()> hook) { battle().outlets->turnPassed = std::move(hook); }

const std::function<void()>& turnPassedHook() { return battle().outlets->turnPassed; }

void endPhase()
{
    if (battleOver())
        return; // no turn follows the end of the battle
    if (projectilesInFlight()) {
        postMessage("Can't end turn.  Projectiles in motion");
        return;
    }
    battle().phase += 1;
    if (battle().phase > AttackPhase)
        passTurn();
    if (battle().phase == AttackPhase)
        updateVisibility();
    releasePathWindow();
}

void enterTurnStart()
{
    const int32_t ticks = battle().logicTicks;
    const bool quit = battle().outlets->quitRequested;
    resetLogicTick();
    battle().logicTicks = ticks;
    battle().outlets->quitRequested = quit;
    releasePathWindow();
    clearProjectiles();
    battle().moveTargetX = battle().moveTargetY = 0;
    battle().phase = PlacementPhase;
    nextUnitToPlace();
    updateVisibility();
}

void resetRules()
{
    resetBattleState();
    // Who the computer plays is the battle's too, and a fresh battle's is nobody.
    battle().computerPlayers = 0;
    std::fill(std::begin(battle().computerLevels), std::end(battle().computerLevels), NormalLevel);
    resetLogicTick();
    releasePathWindow();
    clearProjectiles();
    clearMessages();
    battle().outlets->saveFile = "";
}

} // namespace vxm
