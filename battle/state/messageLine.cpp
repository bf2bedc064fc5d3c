#include "battle/state/messageLine.h"

#include <algorithm>

namespace vxm {

volatile int32_t timerTicks = 0;

namespace {
std::vector<Message> line; // newest first
}

void postMessage(std::string_view text)
{
    line.insert(line.begin(), Message{std::string(text), timerTicks + messageLifeTicks});
}

const std::vector<Message>& messages() { return line; }

void expireMessages()
{
    int32_t now = timerTicks;
    std::erase_if(line, [now](const Message& m) { return m.expiry < now; });
}

void clearMessages() { line.clear(); }

} // namespace vxm
