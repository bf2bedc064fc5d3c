/*
 * Keeps the battle's message line and its tick clock in the bound battle. Posting puts a message
 * at the front, due to expire 80 ticks ahead, and expiry removes whatever is past due.
 */
#include "battle/state/messageLine.h"

#include <algorithm>

#include "battle/state/battleState.h"

namespace vxm {

int32_t messageClock() { return battle().messageTicks; }

void advanceMessageClock() { battle().messageTicks += 1; }

void setMessageClock(int32_t ticks) { battle().messageTicks = ticks; }

void postMessage(std::string_view text)
{
    battle().messageLine.insert(battle().messageLine.begin(), Message{std::string(text), battle().messageTicks + messageLifeTicks});
}

const std::vector<Message>& messages() { return battle().messageLine; }

void expireMessages()
{
    // The test is strictly below, so a message posted at clock 100 gets expiry 180, is still shown
    // at clock 180, and goes at 181.
    std::erase_if(battle().messageLine, [](const Message& m) { return m.expiry < battle().messageTicks; });
}

void clearMessages() { battle().messageLine.clear(); }

} // namespace vxm
