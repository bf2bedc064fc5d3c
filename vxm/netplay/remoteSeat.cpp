#include "vxm/netplay/remoteSeat.h"

namespace vxm::netplay {

void RemoteSeat::arrive(const std::vector<TickRun>& runs)
{
    for (const TickRun& run : runs) {
        if (run.count <= 0)
            continue;
        runs_.push_back(run);
        waiting_ += run.count;
    }
}

InputSnapshot RemoteSeat::nextInput()
{
    // Asked with nothing waiting, the player did nothing: an idle tick is
    // safer than reading past the end, but the caller must not ask.
    if (runs_.empty())
        return {};
    TickRun& front = runs_.front();
    const InputSnapshot tick = front.tick;
    if (--front.count == 0)
        runs_.pop_front();
    --waiting_;
    return tick;
}

void RemoteSeat::clear()
{
    runs_.clear();
    waiting_ = 0;
}

} // namespace vxm::netplay
