/*
 * Packs turn records into a game file's extra block and reads them back, bounding every field.
 * Each tick's input becomes seven 32-bit fields, the first holding the digit keys and eight flags
 * as bits. encodeTicks writes each run as a varint count, a mask of changed fields and zigzag
 * varint steps against the run before; decodeTicks undoes that and checks every count, step and
 * bit. encodeTurnRecords puts the zlib-deflated start of each turn beside its tick bytes.
 * decodeTurnRecords checks each size against the bytes left, and replaces the caller's records
 * only after the whole block has read.
 */
#include "turnRecord.h"

#include <array>

#include <zlib.h>

namespace vxm {

namespace {

// The key bits plus the six mouse and cursor coordinates; the encoder's one-byte mask has one bit
// for each.
constexpr int fieldCount = 7;
using Fields = std::array<int32_t, fieldCount>;

enum : int { keyBits, mouseXField, mouseYField, mickeyXField, mickeyYField, cursorXField, cursorYField };

Fields fieldsOf(const InputSnapshot& in)
{
    // Bits 0 to 9 are the digit keys and bits 10 to 17 the flags, in the order of the list below.
    // tickOf reads them back in the same order, so the two lists must change together.
    int32_t bits = 0;
    for (int d = 0; d < 10; ++d)
        bits |= (in.digits[d] ? 1 : 0) << d;
    int bit = 10;
    for (bool flag : {in.keyS, in.keyW, in.keyF9, in.shift, in.ctrl, in.alt, in.leftButton, in.rightButton})
        bits |= (flag ? 1 : 0) << bit++;
    return {bits, in.mouseX, in.mouseY, in.mickeyX, in.mickeyY, in.cursorX, in.cursorY};
}

InputSnapshot tickOf(const Fields& f)
{
    InputSnapshot in;
    for (int d = 0; d < 10; ++d)
        in.digits[d] = (f[keyBits] >> d & 1) != 0;
    bool* flags[] = {&in.keyS, &in.keyW, &in.keyF9, &in.shift, &in.ctrl, &in.alt, &in.leftButton, &in.rightButton};
    for (int b = 0; b < 8; ++b)
        *flags[b] = (f[keyBits] >> (10 + b) & 1) != 0;
    in.mouseX = f[mouseXField];
    in.mouseY = f[mouseYField];
    in.mickeyX = f[mickeyXField];
    in.mickeyY = f[mickeyYField];
    in.cursorX = f[cursorXField];
    in.cursorY = f[cursorYField];
    return in;
}

// Bits 0 to 17, the 18 that fieldsOf can set; a decoded key field with any higher bit is refused.
constexpr int32_t knownKeyBits = (1 << 18) - 1;

// Deltas are taken against the tick before; the first against an untouched
// snapshot, so a quiet turn starts with a one-byte mask.
Fields firstFields() { return fieldsOf(InputSnapshot{}); }

// Seven bits per byte, low group first, with the high bit set on every byte but the last: 300
// becomes 0xAC then 0x02.
void putVarint(Bytes& out, uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Maps small signed steps to small unsigned values (0 to 0, -1 to 1, 1 to 2, -2 to 3), so a step
// back of one pixel still takes one byte.
uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

class VarintReader {
public:
    VarintReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool next(uint64_t& v)
    {
        v = 0;
        // At most ten bytes are read. A value still unfinished after 64 bits fails, and so does
        // input that stops in the middle of a value.
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos_ >= size_)
                return false;
            const uint8_t b = data_[pos_++];
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    bool byte(uint8_t& b)
    {
        if (pos_ >= size_)
            return false;
        b = data_[pos_++];
        return true;
    }
    bool atEnd() const { return pos_ == size_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace

Bytes deflateStream(const Bytes& raw, int level)
{
    // compressBound is the most compress2 can produce, so the buffer always fits; a zlib failure
    // gives back an empty stream.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

bool inflateStream(const uint8_t* packed, std::size_t packedSize, std::size_t rawSize, Bytes& out)
{
    out.assign(rawSize, 0);
    uLongf size = static_cast<uLongf>(rawSize);
    // A stream that inflates to fewer bytes than rawSize is refused, just as one that zlib reports
    // as faulty.
    return uncompress(out.data(), &size, packed, static_cast<uLong>(packedSize)) == Z_OK &&
           size == static_cast<uLongf>(rawSize);
}


void TurnRecord::append(const InputSnapshot& tick)
{
    // An equal tick extends the last run. A run already at INT32_MAX starts a new one, so count
    // never overflows.
    if (!runs.empty() && runs.back().tick == tick && runs.back().count < INT32_MAX) {
        runs.back().count += 1;
        return;
    }
    runs.push_back({1, tick});
}

int64_t TurnRecord::tickCount() const
{
    int64_t n = 0;
    for (const TickRun& r : runs)
        n += r.count;
    return n;
}

Bytes encodeTicks(const std::vector<TickRun>& runs)
{
    Bytes out;
    Fields before = firstFields();
    for (const TickRun& run : runs) {
        const Fields now = fieldsOf(run.tick);
        uint8_t mask = 0;
        for (int f = 0; f < fieldCount; ++f)
            if (now[f] != before[f])
                mask |= static_cast<uint8_t>(1u << f);
        // Each run is written as its count, the mask byte, then one zigzag varint per masked
        // field, lowest field first. Five idle ticks at the start are the two bytes 05 00.
        putVarint(out, static_cast<uint64_t>(run.count));
        out.push_back(mask);
        for (int f = 0; f < fieldCount; ++f)
            if (mask >> f & 1)
                putVarint(out, zigzag(static_cast<int64_t>(now[f]) - before[f]));
        before = now;
    }
    return out;
}

bool decodeTicks(const uint8_t* data, std::size_t size, int64_t tickCount, std::vector<TickRun>& runs)
{
    runs.clear();
    VarintReader r(data, size);
    Fields fields = firstFields();
    int64_t ticks = 0;
    while (!r.atEnd()) {
        uint64_t count = 0;
        uint8_t mask = 0;
        // count must be at least 1 and no more than the ticks still declared, so the runs can
        // never add up past tickCount. The mask may use only its low seven bits.
        if (!r.next(count) || count == 0 || count > static_cast<uint64_t>(tickCount - ticks) || !r.byte(mask) ||
            mask >> fieldCount != 0)
            return false;
        for (int f = 0; f < fieldCount; ++f) {
            if (!(mask >> f & 1))
                continue;
            // No step between two 32-bit fields needs more than 33 bits; a
            // larger one would overflow the sum below.
            uint64_t z = 0;
            if (!r.next(z) || z > (uint64_t{1} << 34))
                return false;
            const int64_t value = static_cast<int64_t>(fields[f]) + unzigzag(z);
            if (value < INT32_MIN || value > INT32_MAX)
                return false;
            fields[f] = static_cast<int32_t>(value);
        }
        if ((fields[keyBits] & ~knownKeyBits) != 0)
            return false;
        runs.push_back({static_cast<int32_t>(count), tickOf(fields)});
        ticks += static_cast<int64_t>(count);
    }
    // Bytes that end before the declared tick count are refused as well.
    return ticks == tickCount;
}

ExtraBlock encodeTurnRecords(const TurnRecords& records)
{
    ByteWriter w;
    w.int32(turnRecordVersion);
    w.int32(static_cast<int32_t>(records.nextSeed));
    w.int32(static_cast<int32_t>(records.turns.size()));
    for (const TurnRecord& t : records.turns) {
        w.int32(t.player);
        w.int32(static_cast<int32_t>(t.seed));
        // A battle is mostly empty slots and repeated cells: deflated it is a
        // few kilobytes, where the game file's own packing would leave it near 200.
        const Bytes start = deflateStream(t.start, Z_BEST_COMPRESSION);
        // Each turn is written as player, seed, raw start size, packed start size, packed start,
        // tick count, tick byte size and tick bytes. decodeTurnRecords reads them in that same
        // order.
        w.int32(static_cast<int32_t>(t.start.size()));
        w.int32(static_cast<int32_t>(start.size()));
        w.bytes(start.data(), start.size());
        const Bytes ticks = encodeTicks(t.runs);
        w.int32(static_cast<int32_t>(t.tickCount()));
        w.int32(static_cast<int32_t>(ticks.size()));
        w.bytes(ticks.data(), ticks.size());
    }
    return {TurnRecordBlock, std::move(w.data())};
}

bool decodeTurnRecords(const Bytes& data, TurnRecords& records, std::string& error)
{
    // The fields are read into `read` and moved into `records` only at the end, so every early
    // return leaves `records` empty.
    records = {};
    ByteReader r(data);
    int32_t version = 0, seed = 0, count = 0;
    // A version 1 record passes here too; whether its turns can be played again is left to the
    // caller.
    if (!r.readInt32(version) || version < firstTurnRecordVersion || version > turnRecordVersion) {
        error = "the turn record has version " + std::to_string(version) + ", this program reads versions " +
                std::to_string(firstTurnRecordVersion) + " to " + std::to_string(turnRecordVersion);
        return false;
    }
    if (!r.readInt32(seed) || !r.readInt32(count) || count < 0 || count > mostRecordedTurns) {
        error = "the turn record's count of turns is missing or out of range";
        return false;
    }
    TurnRecords read;
    read.version = version;
    read.nextSeed = static_cast<uint32_t>(seed);
    for (int32_t i = 0; i < count; ++i) {
        TurnRecord t;
        int32_t turnSeed = 0, startSize = 0, packedSize = 0, tickCount = 0, tickBytes = 0;
        const std::string which = "turn " + std::to_string(i + 1) + " of the turn record ";
        if (!r.readInt32(t.player) || t.player < 0 || t.player > 7 || !r.readInt32(turnSeed)) {
            error = which + "names no player from 0 to 7";
            return false;
        }
        t.seed = static_cast<uint32_t>(turnSeed);
        // packedSize is checked against the bytes left before inflating from the reader's offset.
        // The reader is moved past the packed bytes only afterwards, at the skip below.
        if (!r.readInt32(startSize) || startSize < 0 || startSize > largestStartStream || !r.readInt32(packedSize) ||
            packedSize < 0 || static_cast<std::size_t>(packedSize) > r.remaining() ||
            !inflateStream(data.data() + r.offset(), static_cast<std::size_t>(packedSize),
                           static_cast<std::size_t>(startSize), t.start)) {
            error = which + "has a damaged start state";
            return false;
        }
        r.skip(static_cast<std::size_t>(packedSize));
        if (!r.readInt32(tickCount) || tickCount < 0 || tickCount > longestTurnTicks || !r.readInt32(tickBytes) ||
            tickBytes < 0 || static_cast<std::size_t>(tickBytes) > r.remaining() ||
            !decodeTicks(data.data() + r.offset(), static_cast<std::size_t>(tickBytes), tickCount, t.runs)) {
            error = which + "has damaged input";
            return false;
        }
        r.skip(static_cast<std::size_t>(tickBytes));
        read.turns.push_back(std::move(t));
    }
    // Bytes after the declared turns make the whole block refused.
    if (r.remaining() != 0) {
        error = "the turn record has " + std::to_string(r.remaining()) + " bytes after its last turn";
        return false;
    }
    records = std::move(read);
    return true;
}

const ExtraBlock* findExtraBlock(const std::vector<ExtraBlock>& blocks, int32_t identifier)
{
    // If several blocks share an identifier, the first one is returned.
    for (const ExtraBlock& b : blocks)
        if (b.identifier == identifier)
            return &b;
    return nullptr;
}

} // namespace vxm
