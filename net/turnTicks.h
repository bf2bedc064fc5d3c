// The ticks of the turn in play, as the server holds them for one game: as
// runs (what a turn check plays) and as their encoding (what is saved and
// what a joiner is sent), the encoding kept up as ticks arrive.
//
// A server saves every game's ticks a few times a second and welcomes
// joiners at any moment; encoding a whole turn each time would cost what
// the turn has grown to (a thousand games two minutes into their turns are
// millions of runs on the network thread). Here a save costs the network
// thread only the runs that came since: the bytes before them are shared,
// never changed once handed out, and put together on the saving thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/record/turnRecord.h"

namespace vxm::net {

// A turn's encoded ticks in two parts, to be put together on any thread.
struct EncodedTicks {
    std::shared_ptr<const std::vector<uint8_t>> sealed; // its first sealedSize bytes
    std::size_t sealedSize = 0;
    std::vector<uint8_t> tail;
    std::vector<uint8_t> whole() const;
};

class TurnTicks {
public:
    const std::vector<TickRun>& runs() const { return runs_; }
    int64_t count() const { return count_; }

    // Ticks that follow those held (equal neighbours merge into one run).
    void append(const std::vector<TickRun>& more);
    void assign(std::vector<TickRun> runs, int64_t count);
    void clear();

    // encodeTicks(runs()), without encoding again what was encoded before.
    EncodedTicks encodedParts();
    std::vector<uint8_t> encoded() { return encodedParts().whole(); }

private:
    std::vector<TickRun> runs_;
    int64_t count_ = 0;
    // The encoding of runs_[0, sealedRuns_): every run but the last, which
    // may still grow when the next tick equals it. Appended to in place
    // only while no one else holds it.
    std::shared_ptr<std::vector<uint8_t>> sealed_;
    std::size_t sealedRuns_ = 0;
};

} // namespace vxm::net
