// The battle's dice: the one source of chance the rules draw from.
//
// A turn played again from its start, its seed and its input must come out
// byte for byte the same on any machine, whatever compiler or C library built
// the program, so the dice are a fixed algorithm with 32 bits of state rather
// than the C library's rand: Mulberry32 (add 0x6D2B79F5 to the state, then
// three xor-shift-multiply rounds of the sum). Every seed, 0 included, gives a
// full-period sequence. The dice are seeded once at every turn start; nothing
// but the rules draws from them (the view keeps its own generator).
#pragma once

#include <cstdint>

namespace vxm {

void seedDice(uint32_t seed);

// The next 32 random bits.
uint32_t drawDice();

// 0 .. faces-1 (faces > 0), as the rules' `rand() % faces` always read.
int32_t rollDice(int32_t faces);

// The whole state, for a turn put back to where it was.
uint32_t diceState();
void setDiceState(uint32_t state);

} // namespace vxm
