// The message line: short reports ("Out of range, Sir!") shown for four
// seconds, newest first. Rules post; the HUD draws and thins the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxm {

inline constexpr int32_t messageLifeTicks = 80; // four seconds of 50 ms ticks

struct Message {
    std::string text;
    int32_t expiry; // timerTicks at posting + messageLifeTicks
};

// The 50 ms timer count that message expiry is measured in. The battle
// program's timer callback advances it; tests set it directly.
extern volatile int32_t timerTicks;

void postMessage(std::string_view text);

// Newest first, as drawn.
const std::vector<Message>& messages();

// Drops every message whose expiry is below timerTicks; the frame calls this
// before drawing, so expiry only happens while frames are drawn.
void expireMessages();

void clearMessages();

} // namespace vxm
