/*
 * Keeps the dice's whole state in the battle itself, so seeding, drawing and restoring all act on
 * that one word; each draw advances it once before mixing.
 */
#include "battle/simulation/dice.h"

#include "battle/state/battleState.h"

namespace vxm {

void seedDice(uint32_t seed) { battle().dice = seed; }

uint32_t drawDice()
{
    uint32_t& state = battle().dice;
    state += 0x6D2B79F5u;
    uint32_t z = state;
    z = (z ^ (z >> 15)) * (z | 1u);
    z ^= z + (z ^ (z >> 7)) * (z | 61u);
    return z ^ (z >> 14);
}

int32_t rollDice(int32_t faces) { return static_cast<int32_t>(drawDice() % static_cast<uint32_t>(faces)); }

uint32_t diceState() { return battle().dice; }

void setDiceState(uint32_t s) { battle().dice = s; }

} // namespace vxm
