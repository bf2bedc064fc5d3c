#include "turnStart.h"

#include "battle/core/emailGame.h"
#include "battle/core/outcome.h"

namespace vxm {

namespace {
Bytes atTurnStart;
std::vector<ExtraBlock> talliesAtTurnStart;
} // namespace

void captureTurnStart()
{
    atTurnStart = encodeBattle();
    talliesAtTurnStart.clear();
    if (!talliesEmpty())
        talliesAtTurnStart.push_back(encodeTalliesBlock());
}

const std::vector<ExtraBlock>& turnStartTallies() { return talliesAtTurnStart; }

const Bytes& turnStartBattle() { return atTurnStart; }

void forgetTurnStart()
{
    atTurnStart.clear();
    talliesAtTurnStart.clear();
}

} // namespace vxm
