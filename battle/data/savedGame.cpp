/*
 * Reads what the launcher shows of a saved game without the packfile library. unpackGameFile
 * checks a four-byte tag and copies or unpacks the rest; readGameSummary splits that content into
 * blocks of size, identifier and data and picks out the few it needs. The hot-seat mark block is
 * encoded and decoded here too. Each length taken from the file is checked against the bytes
 * present before use, and the content is capped at maxStreamLength.
 */
#include "battle/data/savedGame.h"

#include <algorithm>
#include <cstring>

namespace vxm {

namespace {

// Room for a battle and the extra blocks a game file may carry after it.
constexpr std::size_t maxStreamLength = std::size_t(66) << 20;

// The packing's window and its shortest match, fixed by the file format.
constexpr std::size_t windowSize = 4096;
constexpr std::size_t maxMatch = 18;
constexpr std::size_t minMatch = 3;

// Each flag byte is kept with 0xff00 above it; after one right shift per item the 0x100 bit is
// gone after eight items, and the next flag byte is read. A set flag bit means one literal byte, a
// clear one a two-byte window reference. Every byte put out is also written into the window at r,
// which wraps at 4096.
bool unpackLzss(const uint8_t* in, std::size_t n, Bytes& out, std::size_t limit)
{
    // The window starts zeroed, so a reference to a position not yet written yields zero bytes;
    // writing begins at 4078.
    uint8_t window[windowSize] = {};
    std::size_t r = windowSize - maxMatch;
    unsigned flags = 0;
    std::size_t at = 0;
    while (at < n) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            flags = in[at++] | 0xff00u;
            if (at >= n)
                break;
        }
        if (flags & 1) {
            uint8_t c = in[at++];
            out.push_back(c);
            window[r] = c;
            r = (r + 1) % windowSize;
        } else {
            if (n - at < 2)
                break;
            // Example: the bytes 0x34 0x12 give from = 0x34 | 0x100 = 0x134 and length = 2 + 3 =
            // 5, so lengths run from 3 to 18. Copying one byte at a time lets a match overlap the
            // bytes it is writing.
            std::size_t from = in[at] | (std::size_t(in[at + 1] & 0xf0) << 4);
            std::size_t length = (in[at + 1] & 0x0f) + minMatch;
            at += 2;
            for (std::size_t k = 0; k < length; ++k) {
                uint8_t c = window[(from + k) % windowSize];
                out.push_back(c);
                window[r] = c;
                r = (r + 1) % windowSize;
            }
        }
        // Checked once per item, so the output may pass limit by up to one match before it is
        // refused.
        if (out.size() > limit)
            return false;
    }
    return true;
}

struct Block {
    int32_t identifier;
    const uint8_t* data;
    int32_t size;
};

bool readInt(const Block& b, int32_t& out)
{
    if (b.size != 4)
        return false;
    out = getInt32(b.data);
    return true;
}

} // namespace

Bytes encodeHotSeatMark(const HotSeatMark& mark)
{
    ByteWriter w;
    w.int32(hotSeatMarkVersion);
    w.string(std::string_view(mark.mapName).substr(0, 255));
    // Example: savedAt 0x100000005 writes 5 and then 1; decoding joins the halves as unsigned
    // 32-bit values so a low half with its top bit set is not sign-extended.
    w.int32(static_cast<int32_t>(static_cast<uint64_t>(mark.savedAt) & 0xffffffffu));
    w.int32(static_cast<int32_t>(static_cast<uint64_t>(mark.savedAt) >> 32));
    return w.data();
}

bool decodeHotSeatMark(const Bytes& data, HotSeatMark& out)
{
    ByteReader r(data);
    int32_t version, low, high;
    std::string name;
    if (!r.readInt32(version) || version != hotSeatMarkVersion || !r.readString(name) || name.size() > 255 ||
        !r.readInt32(low) || !r.readInt32(high))
        return false;
    out.mapName = name;
    out.savedAt = static_cast<int64_t>((uint64_t(uint32_t(high)) << 32) | uint32_t(low));
    return true;
}

bool unpackGameFile(const Bytes& file, Bytes& stream, std::size_t limit, std::string& error)
{
    stream.clear();
    if (file.size() < 4) {
        error = "it is not a packed file";
        return false;
    }
    const uint8_t* body = file.data() + 4;
    const std::size_t n = file.size() - 4;
    if (std::memcmp(file.data(), "slh.", 4) == 0) {
        if (n > limit) {
            error = "it is larger than any saved game";
            return false;
        }
        stream.assign(body, body + n);
        return true;
    }
    if (std::memcmp(file.data(), "slh!", 4) != 0) {
        error = "it is not a packed file";
        return false;
    }
    if (!unpackLzss(body, n, stream, limit)) {
        stream.clear();
        error = "it is larger than any saved game";
        return false;
    }
    return true;
}

bool readGameSummary(const std::string& path, GameSummary& out, std::string& error)
{
    out = GameSummary{};
    const std::string what = "saved game " + fileNamePart(path) + ": ";
    Bytes file, stream;
    if (!readWholeFile(path, file, error))
        return false;
    if (file.size() > maxStreamLength) {
        error = what + "it is larger than any saved game";
        return false;
    }
    if (!unpackGameFile(file, stream, maxStreamLength, error)) {
        error = what + error;
        return false;
    }
    // The first int32 is the whole content's length, itself included: 100 bytes of content must
    // begin with 100.
    if (stream.size() < 4 || std::size_t(uint32_t(getInt32(stream.data()))) != stream.size()) {
        error = what + "its length does not match its content";
        return false;
    }

    std::vector<Block> blocks;
    for (std::size_t at = 4; at < stream.size();) {
        if (stream.size() - at < 8) {
            error = what + "a block reaches past the end of the file";
            return false;
        }
        int32_t size = getInt32(&stream[at]);
        // Example: at offset 4 in a 20-byte stream a block may hold at most 8 data bytes; a
        // negative or larger size ends the read.
        if (size < 0 || std::size_t(size) > stream.size() - at - 8) {
            error = what + "a block reaches past the end of the file";
            return false;
        }
        blocks.push_back(Block{getInt32(&stream[at + 4]), &stream[at + 8], size});
        at += 8 + std::size_t(size);
    }
    // The last block of each identifier counts, as in the battle's reader,
    // whose list puts the newest entry first.
    auto find = [&](int32_t id) -> const Block* {
        for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
            if (b->identifier == id)
                return &*b;
        return nullptr;
    };

    int32_t lastPlayer = -1;
    const Block* last = find(2);
    const Block* round = find(5);
    const Block* current = find(6);
    // lastPlayer must lie in 0..7 and the current player in 0..lastPlayer, since one name block
    // per player is read next.
    if (!last || !readInt(*last, lastPlayer) || lastPlayer < 0 || lastPlayer > 7 || !round ||
        !readInt(*round, out.roundNumber) || !current || !readInt(*current, out.currentPlayer) ||
        out.currentPlayer < 0 || out.currentPlayer > lastPlayer) {
        error = what + "it holds no battle";
        return false;
    }
    for (int32_t p = 0; p <= lastPlayer; ++p) {
        const Block* name = find(100 + p);
        if (!name || name->size < 1) {
            error = what + "the name of army " + std::to_string(p) + " is missing";
            return false;
        }
        const char* text = reinterpret_cast<const char*>(name->data);
        // The name ends at its first zero byte, at the block's end or after 63 bytes, whichever
        // comes first.
        out.armyNames.emplace_back(text, strnlen(text, std::min<std::size_t>(std::size_t(name->size), 63)));
    }
    if (const Block* mark = find(hotSeatMarkBlock))
        out.hotSeat = decodeHotSeatMark(Bytes(mark->data, mark->data + mark->size), out.mark);
    return true;
}

} // namespace vxm
