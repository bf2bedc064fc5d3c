#include "battle/state/messageLine.h"

#include <algorithm>

namespace vxm {

namespace {
std::vector<Message> line; // newest first
int32_t clock = 0;
} // namespace

int32_t messageClock() { return clock; }

void advanceMessageClock() { clock += 1; }

void setMessageClock(int32_t ticks) { clock = ticks; }

void postMessage(std::string_view text)
{
    line.insert(line.begin(), Message{std::string(text), clock + messageLifeTicks});
}

const std::vector<Message>& messages() { return line; }

void expireMessages()
{
    std::erase_if(line, [](const Message& m) { return m.expiry < clock; });
}

void clearMessages() { line.clear(); }

} // namespace vxm
