#include "net/turnTicks.h"

#include <atomic>
#include <utility>

#include "net/battleHost.h"

namespace vxm::net {

namespace {

// The bytes runs[first, end) take within encodeTicks(runs). Each run is
// encoded as the change from the run before it, so the run before `first`
// is encoded too and its bytes (those of encoding it alone) left out.
std::vector<uint8_t> encodedPart(const std::vector<TickRun>& runs, std::size_t first, std::size_t end)
{
    if (first >= end)
        return {};
    const std::size_t from = first == 0 ? 0 : first - 1;
    const std::vector<uint8_t> bytes =
        encodeTicks(std::vector<TickRun>(runs.begin() + static_cast<std::ptrdiff_t>(from),
                                         runs.begin() + static_cast<std::ptrdiff_t>(end)));
    const std::size_t skip = first == 0 ? 0 : encodeTicks({runs[from]}).size();
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
}

} // namespace

std::vector<uint8_t> EncodedTicks::whole() const
{
    std::vector<uint8_t> out;
    out.reserve(sealedSize + tail.size());
    if (sealed)
        out.insert(out.end(), sealed->begin(), sealed->begin() + static_cast<std::ptrdiff_t>(sealedSize));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

void TurnTicks::append(const std::vector<TickRun>& more)
{
    appendRuns(runs_, more);
    count_ += countTicks(more);
}

void TurnTicks::assign(std::vector<TickRun> runs, int64_t count)
{
    runs_ = std::move(runs);
    count_ = count;
    sealed_.reset(); // a holder of the old bytes keeps them
    sealedRuns_ = 0;
}

void TurnTicks::clear() { assign({}, 0); }

EncodedTicks TurnTicks::encodedParts()
{
    if (runs_.size() > sealedRuns_ + 1) {
        const std::vector<uint8_t> more = encodedPart(runs_, sealedRuns_, runs_.size() - 1);
        if (!sealed_) {
            sealed_ = std::make_shared<std::vector<uint8_t>>();
        } else if (sealed_.use_count() > 1) {
            sealed_ = std::make_shared<std::vector<uint8_t>>(*sealed_); // still being read elsewhere
        } else {
            // The last other holder let go on its own thread: what it read
            // happened before this writes.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        sealed_->insert(sealed_->end(), more.begin(), more.end());
        sealedRuns_ = runs_.size() - 1;
    }
    EncodedTicks out;
    out.sealed = sealed_;
    out.sealedSize = sealed_ ? sealed_->size() : 0;
    out.tail = encodedPart(runs_, sealedRuns_, runs_.size());
    return out;
}

} // namespace vxm::net
