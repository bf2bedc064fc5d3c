#include "net/turnTicks.h"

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

void TurnTicks::append(const std::vector<TickRun>& more)
{
    appendRuns(runs_, more);
    count_ += countTicks(more);
}

void TurnTicks::assign(std::vector<TickRun> runs, int64_t count)
{
    runs_ = std::move(runs);
    count_ = count;
    sealed_.clear();
    sealedRuns_ = 0;
}

void TurnTicks::clear() { assign({}, 0); }

std::vector<uint8_t> TurnTicks::encoded()
{
    if (runs_.size() > sealedRuns_ + 1) {
        const std::vector<uint8_t> more = encodedPart(runs_, sealedRuns_, runs_.size() - 1);
        sealed_.insert(sealed_.end(), more.begin(), more.end());
        sealedRuns_ = runs_.size() - 1;
    }
    std::vector<uint8_t> out;
    const std::vector<uint8_t> last = encodedPart(runs_, sealedRuns_, runs_.size());
    out.reserve(sealed_.size() + last.size());
    out.insert(out.end(), sealed_.begin(), sealed_.end());
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

} // namespace vxm::net
