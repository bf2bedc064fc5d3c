// The seat of a player who plays somewhere else: their ticks come over the
// network and are played here in the order they arrived. The seat never
// invents a tick, so the battle here is never ahead of what the other
// program played: when nothing is waiting, the turn waits.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "battle/record/turnRecord.h"
#include "battle/session/session.h"

namespace vxm::netplay {

class RemoteSeat : public session::Seat {
public:
    void arrive(const std::vector<TickRun>& runs);
    // Ticks that arrived and are not yet played.
    int64_t waiting() const { return waiting_; }
    // The oldest waiting tick; only when waiting() > 0.
    InputSnapshot nextInput() override;
    void clear();

private:
    std::deque<TickRun> runs_;
    int64_t waiting_ = 0;
};

} // namespace vxm::netplay
