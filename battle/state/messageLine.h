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
    int32_t expiry; // messageClock() at posting + messageLifeTicks
};

// Expiry is counted in logic ticks, not on the wall clock: a message lives
// as many ticks of play however fast they run, and a turn played again
// posts and drops its messages as it did live. Each logic tick advances it.
int32_t messageClock();
void advanceMessageClock();
void setMessageClock(int32_t ticks);

void postMessage(std::string_view text);

// Newest first, as drawn.
const std::vector<Message>& messages();

// Drops every message whose expiry is below messageClock(); the frame calls this
// before drawing, so expiry only happens while frames are drawn.
void expireMessages();

void clearMessages();

} // namespace vxm
