// What a game file carries so that the receiver can play the turns since
// its own last one again: for each turn the battle it started from, the seed
// of its dice and the input of every logic tick with the picked cell.
//
// Runs of equal ticks collapse into one entry, and a tick that differs is
// written as the few fields that changed, so an idle minute costs a few
// bytes and a busy one a few kilobytes. The block comes from other players:
// decoding bounds every count and size and refuses the whole block on the
// first fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/data/binaryIo.h"
#include "battle/core/emailGame.h"
#include "battle/core/logicTick.h"

namespace vxm {

// Version 2: the rules draw from the battle's own dice. A version 1 record
// was rolled with the C library's rand, so its turns cannot be played again
// here; it is still read, for the seed it hands on.
inline constexpr int32_t turnRecordVersion = 2;
inline constexpr int32_t firstTurnRecordVersion = 1;

struct TickRun {
    int32_t count = 0;
    InputSnapshot tick;
};

struct TurnRecord {
    int32_t player = 0;
    uint32_t seed = 0;
    Bytes start; // the battle's own stream as the turn began
    std::vector<TickRun> runs;

    void append(const InputSnapshot& tick);
    int64_t tickCount() const;
};

struct TurnRecords {
    int32_t version = turnRecordVersion;
    uint32_t nextSeed = 0; // the dice of the turn the file is handed to
    std::vector<TurnRecord> turns;
};

// A turn longer than a day of play, or more turns than a round can hold, is
// no record this program wrote.
inline constexpr int64_t longestTurnTicks = 20 * 60 * 60 * 24;
inline constexpr int32_t mostRecordedTurns = 64;
inline constexpr int32_t largestStartStream = 4 * 1024 * 1024;

// A battle stream deflated with zlib at `level`, and back to exactly
// `rawSize` bytes (false otherwise): how records and histories keep their
// turn starts.
Bytes deflateStream(const Bytes& raw, int level);
bool inflateStream(const uint8_t* packed, std::size_t packedSize, std::size_t rawSize, Bytes& out);

Bytes encodeTicks(const std::vector<TickRun>& runs);
bool decodeTicks(const uint8_t* data, std::size_t size, int64_t tickCount, std::vector<TickRun>& runs);

ExtraBlock encodeTurnRecords(const TurnRecords& records);
// False with a sentence in `error`; `records` is then left empty.
bool decodeTurnRecords(const Bytes& data, TurnRecords& records, std::string& error);

// The extra block of that identifier among the blocks, or nullptr.
const ExtraBlock* findExtraBlock(const std::vector<ExtraBlock>& blocks, int32_t identifier);

} // namespace vxm
