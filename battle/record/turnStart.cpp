/*
 * Keeps the encoded battle and its tallies block as they stood when the current turn began, in a
 * layer of the battle state. beginTurn runs enterTurnStart before captureTurnStart, so the kept
 * stream is the state after the start-of-turn reset, and then seeds the dice. forgetTurnStart
 * empties both.
 */
#include "turnStart.h"

#include "battle/core/emailGame.h"
#include "battle/core/outcome.h"
#include "battle/core/turnFlow.h"
#include "battle/simulation/dice.h"
#include "battle/state/tally.h"

namespace vxm {

namespace {
// The battle as the turn under way began.
struct TurnStartLayer : LayerState<TurnStartLayer> {
    Bytes atTurnStart;
    std::vector<ExtraBlock> talliesAtTurnStart;
};
TurnStartLayer& layer() { return battle().layers.get<TurnStartLayer>(LayerSlot::TurnStart); }
} // namespace

void captureTurnStart()
{
    layer().atTurnStart = encodeBattle();
    layer().talliesAtTurnStart.clear();
    if (!talliesEmpty())
        layer().talliesAtTurnStart.push_back(encodeTalliesBlock());
}

void beginTurn(uint32_t seed)
{
    enterTurnStart();
    captureTurnStart();
    seedDice(seed);
}

const std::vector<ExtraBlock>& turnStartTallies() { return layer().talliesAtTurnStart; }

const Bytes& turnStartBattle() { return layer().atTurnStart; }

void forgetTurnStart()
{
    layer().atTurnStart.clear();
    layer().talliesAtTurnStart.clear();
}

} // namespace vxm
