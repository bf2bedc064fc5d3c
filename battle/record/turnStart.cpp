#include "turnStart.h"

#include "battle/core/emailGame.h"

namespace vxm {

namespace {
Bytes atTurnStart;
} // namespace

void captureTurnStart() { atTurnStart = encodeBattle(); }

const Bytes& turnStartBattle() { return atTurnStart; }

void forgetTurnStart() { atTurnStart.clear(); }

} // namespace vxm
