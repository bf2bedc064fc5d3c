/*
 * Turns each message into a binary frame and back. A frame is a four-byte little-endian length,
 * then a two-byte type, then the message's fields. The length counts the type and fields but not
 * its own four bytes. `encodeFrame` writes a frame through `Writer` and the `put` overloads.
 * `decodeFrame` checks the header with `decodeFrameHeader`, then hands the payload to
 * `decodeMessage`. That runs `get` over a `Reader`, which keeps the first fault and refuses a
 * payload that is not read to its last byte. A Welcome's game file and ticks travel packed with
 * zlib, and `inflateBlob` caps what unpacking may produce.
 */
#include "net/protocol.h"

#include <zlib.h>

#include <algorithm>

#include "battle/record/turnRecord.h"

namespace vxm::net {

namespace {

// Appends fields to `out`, least significant byte first. Blobs and text get a u32 length prefix;
// fixed arrays have none, since both sides know their size.
class Writer {
public:
    void u8(uint8_t v) { out.push_back(v); }
    // u16(0x1234) pushes 0x34, then 0x12; u32 and u64 do the same over four and eight bytes.
    void u16(uint16_t v)
    {
        for (int i = 0; i < 2; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void flag(bool v) { u8(v ? 1 : 0); }
    void bytes(const uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }
    void blob(const Blob& b)
    {
        u32(static_cast<uint32_t>(b.size()));
        bytes(b.data(), b.size());
    }
    void text(const std::string& s)
    {
        u32(static_cast<uint32_t>(s.size()));
        bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    template <std::size_t N> void fixed(const std::array<uint8_t, N>& a) { bytes(a.data(), N); }

    Blob out;
};

// Reads fields; the first fault names the field and every later read fails,
// so that a decoder can read on and test once at the end.
class Reader {
public:
    // The bytes are only pointed at, so the caller's buffer must outlive the reader and every call
    // on it.
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool ok() const { return error.empty(); }
    bool atEnd() const { return pos_ == size_; }
    // Every decoder ends here, so trailing bytes are a fault. A Ping payload of 10 bytes reads its
    // 8-byte nonce and fails with 2 bytes left over.
    bool finish()
    {
        if (ok() && pos_ != size_)
            error = "the message has " + std::to_string(size_ - pos_) + " bytes left over";
        return ok();
    }
    // Only the first fault is kept, so the error names the field where decoding first went wrong,
    // not a later field that read garbage.
    void fail(const std::string& field, const std::string& why)
    {
        if (ok())
            error = "the " + field + " " + why;
    }

    uint64_t unsignedField(const std::string& field, int width)
    {
        if (!ok())
            return 0;
        // The remaining count is compared with the width, not `pos_ + width` with the size, so the
        // test cannot wrap around.
        if (size_ - pos_ < static_cast<std::size_t>(width)) {
            fail(field, "is cut off");
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= uint64_t(data_[pos_ + i]) << (8 * i);
        pos_ += width;
        return v;
    }
    uint8_t u8(const std::string& f) { return static_cast<uint8_t>(unsignedField(f, 1)); }
    uint16_t u16(const std::string& f) { return static_cast<uint16_t>(unsignedField(f, 2)); }
    uint32_t u32(const std::string& f) { return static_cast<uint32_t>(unsignedField(f, 4)); }
    uint64_t u64(const std::string& f) { return unsignedField(f, 8); }

    // The 64 raw bits are read as a two's-complement value, so eight 0xff bytes give -1, which the
    // known turn's range of -1 upward accepts.
    int64_t i64(const std::string& f, int64_t low, int64_t high)
    {
        const int64_t v = static_cast<int64_t>(u64(f));
        if (ok() && (v < low || v > high))
            fail(f, "is " + std::to_string(v) + ", outside " + std::to_string(low) + " to " + std::to_string(high));
        return v;
    }
    // Same as `i64` over four bytes; the range is only checked when the read itself succeeded, so
    // a cut-off field reports that and not a bogus range.
    int32_t i32(const std::string& f, int32_t low, int32_t high)
    {
        const int32_t v = static_cast<int32_t>(u32(f));
        if (ok() && (v < low || v > high))
            fail(f, "is " + std::to_string(v) + ", outside " + std::to_string(low) + " to " + std::to_string(high));
        return v;
    }
    // Only 0 and 1 are taken, so each flag has a single encoding; 2 is a fault, not true.
    bool flag(const std::string& f)
    {
        const uint8_t v = u8(f);
        if (ok() && v > 1)
            fail(f, "is neither 0 nor 1");
        return v == 1;
    }
    // The claimed length is tested against `most` before against the bytes left. A length of 5
    // with 3 bytes remaining is "cut off"; a length above `most` is refused however many bytes
    // follow.
    Blob blob(const std::string& f, std::size_t most)
    {
        const uint32_t n = u32(f + "'s length");
        if (!ok())
            return {};
        if (n > most) {
            fail(f, "is " + std::to_string(n) + " bytes, more than " + std::to_string(most));
            return {};
        }
        if (size_ - pos_ < n) {
            fail(f, "is cut off");
            return {};
        }
        Blob b(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return b;
    }
    // `most` limits bytes, not characters, since the limit is applied to the raw blob before any
    // UTF-8 check.
    std::string text(const std::string& f, std::size_t most)
    {
        const Blob b = blob(f, most);
        std::string s(b.begin(), b.end());
        if (ok() && !validText(s))
            fail(f, "is not plain UTF-8 text");
        return s;
    }
    std::string gameId(const std::string& f)
    {
        std::string s = text(f, maxGameIdBytes);
        if (ok() && !wellFormedGameId(s))
            fail(f, "is not a game id (letters, digits, - and _, 1 to 64 of them)");
        return s;
    }
    // A fixed array has no length prefix; on any fault an all-zero array comes back and the reader
    // stays failed.
    template <std::size_t N> std::array<uint8_t, N> fixed(const std::string& f)
    {
        std::array<uint8_t, N> a{};
        if (!ok())
            return a;
        if (size_ - pos_ < N) {
            fail(f, "is cut off");
            return a;
        }
        std::copy(data_ + pos_, data_ + pos_ + N, a.begin());
        pos_ += N;
        return a;
    }
    // A seat is 0 to maxSeats - 1; a victor may also be -1.
    int32_t seat(const std::string& f) { return i32(f, 0, maxSeats - 1); }
    int32_t victor(const std::string& f) { return i32(f, -1, maxSeats - 1); }

    std::string error;

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Upper bound for every turn number on the wire: 2 to the 40th, 1099511627776.
constexpr int64_t mostTurns = int64_t(1) << 40;

// Ticks must be runs the battle's own decoder takes, of exactly the count
// the message claims.
void checkTicks(Reader& r, const Blob& ticks, int64_t count, const std::string& field)
{
    // A count of zero needs empty ticks and never reaches `decodeTicks`. Any other count must
    // decode to exactly that many ticks. The decoded runs are thrown away; only success matters.
    if (!r.ok())
        return;
    std::vector<TickRun> runs;
    if (count == 0 ? !ticks.empty() : !decodeTicks(ticks.data(), ticks.size(), count, runs))
        r.fail(field, "are not " + std::to_string(count) + " well-formed ticks");
}

void put(Writer& w, const Hello& m)
{
    w.u16(m.version);
    w.text(m.gameId);
    w.i32(m.seat);
    w.fixed(m.key);
    w.i64(m.knownTurn);
    w.i64(m.knownTick);
}
// The file arrives already packed, so `encodeWelcome` can send a packed file without packing it
// again; the ticks are always packed here.
void putWelcome(Writer& w, const Welcome& m, const Blob& deflatedFile)
{
    w.text(m.gameId);
    w.i32(m.seat);
    w.i64(m.turnNumber);
    w.i32(m.player);
    w.u32(m.seed);
    w.i32(m.round);
    w.flag(m.finished);
    w.i32(m.victor);
    w.blob(deflatedFile);
    w.i64(m.tickCount);
    w.blob(deflateBlob(m.ticks));
    // The sealed mark is written only when true, so an unsealed Welcome ends after the ticks, and
    // `get` reads the mark only if bytes remain.
    if (m.sealed)
        w.flag(true);
}
void put(Writer& w, const Welcome& m) { putWelcome(w, m, deflateBlob(m.file)); }
// Unlike a Welcome's, these ticks go out as they are, unpacked.
void put(Writer& w, const Ticks& m)
{
    w.i64(m.turnNumber);
    w.i64(m.firstTick);
    w.i64(m.count);
    w.blob(m.ticks);
}
void put(Writer& w, const TurnEnd& m)
{
    w.i64(m.turnNumber);
    w.i64(m.tickCount);
    w.fixed(m.digest);
}
void put(Writer& w, const TurnAccepted& m) { w.i64(m.turnNumber); }
void put(Writer& w, const TurnRefused& m)
{
    w.i64(m.turnNumber);
    w.text(m.reason);
}
void put(Writer& w, const TurnStarted& m)
{
    w.i64(m.turnNumber);
    w.i32(m.player);
    w.u32(m.seed);
    w.i32(m.round);
    w.flag(m.finished);
    w.i32(m.victor);
}
void put(Writer& w, const Chat& m)
{
    w.i32(m.seat);
    w.text(m.text);
}
void put(Writer& w, const Error& m)
{
    w.u16(static_cast<uint16_t>(m.code));
    w.text(m.sentence);
}
void put(Writer& w, const Ping& m) { w.u64(m.nonce); }
void put(Writer& w, const Pong& m) { w.u64(m.nonce); }
// The army count is one byte, so the decoder's limit of maxSeats armies also bounds what is sent.
void put(Writer& w, const CreateGame& m)
{
    w.text(m.mapName);
    w.blob(m.map);
    w.u8(static_cast<uint8_t>(m.armies.size()));
    for (const Blob& a : m.armies)
        w.blob(a);
    w.u32(m.computers);
    w.i32(m.turnLimitHours);
    // Both the level block and the sealed mark are optional trailers that `get` finds only by
    // bytes remaining. If the mark were sent without the levels, the decoder would read it as a
    // level count. So the levels go out whenever the game is sealed, as well as when any level is
    // not the normal one.
    if (m.sealed || std::any_of(m.levels.begin(), m.levels.end(), [](uint8_t l) { return l != normalComputerLevel; })) {
        w.u8(static_cast<uint8_t>(m.armies.size()));
        for (std::size_t p = 0; p < m.armies.size(); ++p)
            w.u8(p < m.levels.size() ? m.levels[p] : normalComputerLevel);
    }
    if (m.sealed)
        w.flag(true);
}
void put(Writer& w, const GameCreated& m)
{
    w.text(m.gameId);
    w.u8(static_cast<uint8_t>(m.keys.size()));
    for (const auto& k : m.keys)
        w.fixed(k);
    w.text(m.fingerprint);
}
// ListGames has an empty payload; its frame is just the length and type.
void put(Writer&, const ListGames&) {}
// Shared by GameList and GameStatus, and read back by `summary` in the same field order.
void put(Writer& w, const GameSummary& g)
{
    w.text(g.gameId);
    w.text(g.mapName);
    w.i32(g.round);
    w.i32(g.player);
    w.i64(g.turnNumber);
    w.i64(g.turnSince);
    w.flag(g.finished);
    w.i32(g.victor);
}
void put(Writer& w, const GameList& m)
{
    w.u32(static_cast<uint32_t>(m.games.size()));
    for (const GameSummary& g : m.games)
        put(w, g);
}

void put(Writer& w, const AskStatus& m)
{
    w.text(m.gameId);
    w.i32(m.seat);
    w.fixed(m.key);
}
void put(Writer& w, const View& m)
{
    w.i64(m.turnNumber);
    w.blob(m.frame);
}
void put(Writer& w, const GameStatus& m)
{
    put(w, m.game);
    w.u8(static_cast<uint8_t>(m.armies.size()));
    for (const std::string& a : m.armies)
        w.text(a);
}

// Skips unpacking once the reader has failed. zlib's own sentence becomes the field's fault, e.g.
// "the game file is not a whole packed stream".
Blob inflated(Reader& r, const Blob& packed, const std::string& field)
{
    if (!r.ok())
        return {};
    std::string why;
    std::optional<Blob> out = inflateBlob(packed.data(), packed.size(), why);
    if (!out) {
        r.fail(field, why);
        return {};
    }
    return *out;
}

GameSummary summary(Reader& r)
{
    GameSummary g;
    g.gameId = r.gameId("game id");
    g.mapName = r.text("map name", maxMapNameBytes);
    g.round = r.i32("round", 0, INT32_MAX);
    g.player = r.seat("player");
    g.turnNumber = r.i64("turn number", 0, mostTurns);
    g.turnSince = r.i64("turn time", 0, INT64_MAX);
    g.finished = r.flag("finished mark");
    g.victor = r.victor("victor");
    return g;
}

// Each case reads fields in the order its `put` wrote them. After a fault, the reads return zeros
// and the half-filled message is discarded by `decodeMessage`, so the cases need no early returns.
Message get(Reader& r, MessageType type)
{
    switch (type) {
    case MessageType::Hello: {
        Hello m;
        m.version = r.u16("protocol version");
        m.gameId = r.gameId("game id");
        m.seat = r.seat("seat");
        m.key = r.fixed<keySize>("key");
        m.knownTurn = r.i64("known turn", -1, mostTurns);
        m.knownTick = r.i64("known tick", 0, longestTurnTicks);
        return m;
    }
    case MessageType::Welcome: {
        Welcome m;
        m.gameId = r.gameId("game id");
        m.seat = r.seat("seat");
        m.turnNumber = r.i64("turn number", 0, mostTurns);
        m.player = r.seat("current player");
        m.seed = r.u32("seed");
        m.round = r.i32("round", 0, INT32_MAX);
        m.finished = r.flag("finished mark");
        m.victor = r.victor("victor");
        // The blob is read first as the argument. If it failed, `inflated` sees the failed reader
        // and returns empty without calling zlib.
        m.file = inflated(r, r.blob("game file", maxFrameSize), "game file");
        m.tickCount = r.i64("tick count", 0, longestTurnTicks);
        m.ticks = inflated(r, r.blob("ticks", maxFrameSize), "ticks");
        checkTicks(r, m.ticks, m.tickCount, "ticks");
        // An optional trailing byte: present only when the sender sealed the game, matching
        // `putWelcome`.
        if (r.ok() && !r.atEnd())
            m.sealed = r.flag("sealed mark");
        return m;
    }
    case MessageType::Ticks: {
        Ticks m;
        m.turnNumber = r.i64("turn number", 0, mostTurns);
        m.firstTick = r.i64("first tick", 0, longestTurnTicks);
        m.count = r.i64("tick count", 1, maxTicksPerMessage);
        m.ticks = r.blob("ticks", maxFrameSize);
        // Both terms are already bounded, so the sum cannot overflow. With `firstTick` at
        // longestTurnTicks - 1, a count of 2 runs past and is refused.
        if (r.ok() && m.firstTick + m.count > longestTurnTicks)
            r.fail("tick count", "runs past the longest turn");
        // Ticks here are checked as they arrive, with no unpacking step.
        checkTicks(r, m.ticks, m.count, "ticks");
        return m;
    }
    case MessageType::TurnEnd: {
        TurnEnd m;
        m.turnNumber = r.i64("turn number", 0, mostTurns);
        m.tickCount = r.i64("tick count", 1, longestTurnTicks);
        m.digest = r.fixed<digestSize>("digest");
        return m;
    }
    case MessageType::TurnAccepted: {
        TurnAccepted m;
        m.turnNumber = r.i64("turn number", 0, mostTurns);
        return m;
    }
    case MessageType::TurnRefused: {
        TurnRefused m;
        m.turnNumber = r.i64("turn number", 0, mostTurns);
        m.reason = r.text("reason", maxSentenceBytes);
        return m;
    }
    case MessageType::TurnStarted: {
        TurnStarted m;
        m.turnNumber = r.i64("turn number", 0, mostTurns);
        m.player = r.seat("player");
        m.seed = r.u32("seed");
        m.round = r.i32("round", 0, INT32_MAX);
        m.finished = r.flag("finished mark");
        m.victor = r.victor("victor");
        return m;
    }
    case MessageType::Chat: {
        Chat m;
        m.seat = r.seat("seat");
        m.text = r.text("text", maxChatBytes);
        return m;
    }
    case MessageType::Error: {
        Error m;
        const uint16_t code = r.u16("error code");
        // Zero and anything above `highestErrorCode` are refused before the cast, so `m.code` only
        // holds codes the enum runs to.
        if (r.ok() && (code == 0 || code > highestErrorCode))
            r.fail("error code", "is " + std::to_string(code) + ", which no server sends");
        m.code = static_cast<ErrorCode>(code);
        m.sentence = r.text("sentence", maxSentenceBytes);
        return m;
    }
    case MessageType::Ping:
        return Ping{r.u64("nonce")};
    case MessageType::Pong:
        return Pong{r.u64("nonce")};
    case MessageType::CreateGame: {
        CreateGame m;
        m.mapName = r.text("map name", maxMapNameBytes);
        m.map = r.blob("map", maxFrameSize);
        const uint8_t n = r.u8("army count");
        if (r.ok() && (n < 1 || n > maxSeats))
            r.fail("army count", "is " + std::to_string(n) + ", not 1 to 8");
        for (int i = 0; r.ok() && i < n; ++i)
            m.armies.push_back(r.blob("army " + std::to_string(i + 1), maxFrameSize));
        m.computers = r.u32("computer seats");
        // `computers` is a bit per seat, bit i for seat i. With 3 armies, a mask of 0b1000 shifts
        // to 1 and is refused; bits 0 to 2 are free.
        if (r.ok() && (m.computers >> n) != 0)
            r.fail("computer seats", "name a seat without an army");
        // At most 24 * 365 = 8760 hours.
        m.turnLimitHours = r.i32("turn limit", 0, 24 * 365);
        // Bytes left after the turn limit mean a level block; the sealed mark, if any, follows it.
        if (r.ok() && !r.atEnd()) {
            const uint8_t levels = r.u8("level count");
            if (r.ok() && levels != n)
                r.fail("level count", "is " + std::to_string(levels) + ", the armies " + std::to_string(n));
            for (int i = 0; r.ok() && i < levels; ++i) {
                const std::string field = "level of player " + std::to_string(i + 1);
                // Each level must be at most `highestComputerLevel`, and a level other than the
                // normal one is only allowed on a seat whose computer bit is set. With computers =
                // 0b01, a raised level for player 2 is refused.
                m.levels.push_back(r.u8(field));
                if (r.ok() && m.levels.back() > highestComputerLevel)
                    r.fail(field, "is " + std::to_string(m.levels.back()) + ", not 0 to 2");
                else if (r.ok() && m.levels.back() != normalComputerLevel && (m.computers >> i & 1u) == 0)
                    r.fail(field, "is given for a person's seat");
            }
        }
        if (r.ok() && !r.atEnd())
            m.sealed = r.flag("sealed mark");
        return m;
    }
    case MessageType::GameCreated: {
        GameCreated m;
        m.gameId = r.gameId("game id");
        const uint8_t n = r.u8("seat count");
        if (r.ok() && (n < 1 || n > maxSeats))
            r.fail("seat count", "is " + std::to_string(n) + ", not 1 to 8");
        for (int i = 0; r.ok() && i < n; ++i)
            m.keys.push_back(r.fixed<keySize>("key " + std::to_string(i + 1)));
        // The fingerprint may be at most 128 bytes.
        m.fingerprint = r.text("fingerprint", 128);
        return m;
    }
    case MessageType::ListGames:
        return ListGames{};
    case MessageType::GameList: {
        GameList m;
        const uint32_t n = r.u32("game count");
        // The count is capped before the loop, so a claimed count of four billion fails at once
        // and does not run the loop.
        if (r.ok() && n > maxListedGames)
            r.fail("game count", "is " + std::to_string(n) + ", more than " + std::to_string(maxListedGames));
        for (uint32_t i = 0; r.ok() && i < n; ++i)
            m.games.push_back(summary(r));
        return m;
    }
    case MessageType::AskStatus: {
        AskStatus m;
        m.gameId = r.gameId("game id");
        m.seat = r.seat("seat");
        m.key = r.fixed<keySize>("key");
        return m;
    }
    case MessageType::GameStatus: {
        GameStatus m;
        m.game = summary(r);
        const GameSummary& g = m.game;
        const uint8_t n = r.u8("army count");
        if (r.ok() && (n < 1 || n > maxSeats))
            r.fail("army count", "is " + std::to_string(n) + ", not 1 to 8");
        for (int i = 0; r.ok() && i < n; ++i)
            m.armies.push_back(r.text("army name " + std::to_string(i + 1), maxArmyNameBytes));
        // The current player must index one of the armies just read; with 2 armies, player 2 is
        // refused.
        if (r.ok() && g.player >= n)
            r.fail("player", "is " + std::to_string(g.player) + ", beyond the " + std::to_string(n) + " armies");
        return m;
    }
    case MessageType::View: {
        View m;
        m.turnNumber = r.i64("turn number", 0, mostTurns);
        m.frame = r.blob("view frame", maxFrameSize);
        // An empty view frame is a fault, not an empty view.
        if (r.ok() && m.frame.empty())
            r.fail("view frame", "is empty");
        return m;
    }
    }
    // Reached only for a value outside the enum's cases; the fault makes `finish` false, so this
    // placeholder never leaves `decodeMessage`.
    r.fail("message type", "is unknown");
    return ListGames{};
}

// Indexed by wire type number, so slot 0, which no message uses, is empty; anything past the table
// is "unknown".
const char* typeName(uint16_t type)
{
    static const char* const names[] = {"",           "Hello",       "Welcome", "Ticks", "TurnEnd", "TurnAccepted",
                                        "TurnRefused", "TurnStarted", "Chat",    "Error", "Ping",    "Pong",
                                        "CreateGame", "GameCreated", "ListGames", "GameList", "AskStatus",
                                        "GameStatus", "View"};
    return type < std::size(names) ? names[type] : "unknown";
}

} // namespace

// The variant's alternatives must sit in the same order as the MessageType numbers, which start at
// 1.
MessageType typeOf(const Message& message) { return static_cast<MessageType>(message.index() + 1); }

// Four zero bytes hold the length's place until the payload's size is known, and are then
// overwritten. A Ping gives length 2 + 8 = 10 and a 14-byte frame.
Blob encodeFrame(const Message& message)
{
    Writer w;
    w.u32(0);
    w.u16(static_cast<uint16_t>(typeOf(message)));
    std::visit([&](const auto& m) { put(w, m); }, message);
    const uint32_t length = static_cast<uint32_t>(w.out.size() - 4);
    for (int i = 0; i < 4; ++i)
        w.out[i] = static_cast<uint8_t>(length >> (8 * i));
    return std::move(w.out);
}

// The same framing as `encodeFrame`, but the game file is taken already packed.
Blob encodeWelcome(const Welcome& m, const Blob& deflatedFile)
{
    Writer w;
    w.u32(0);
    w.u16(static_cast<uint16_t>(MessageType::Welcome));
    putWelcome(w, m, deflatedFile);
    const uint32_t length = static_cast<uint32_t>(w.out.size() - 4);
    for (int i = 0; i < 4; ++i)
        w.out[i] = static_cast<uint8_t>(length >> (8 * i));
    return std::move(w.out);
}

// Reads the six header bytes and gives back the payload's length, which is the announced length
// minus the two type bytes. The size and type checks let a reader refuse a frame before reading
// its body.
std::optional<FrameHeader> decodeFrameHeader(const uint8_t* header, std::string& error)
{
    const uint32_t length = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                            uint32_t(header[3]) << 24;
    const uint16_t type = static_cast<uint16_t>(header[4] | header[5] << 8);
    if (length < 2) {
        error = "a frame of " + std::to_string(length) + " bytes is too short to hold a message type";
        return std::nullopt;
    }
    if (length > maxFrameSize) {
        error = "a frame of " + std::to_string(length) + " bytes is longer than the " + std::to_string(maxFrameSize) +
                " allowed";
        return std::nullopt;
    }
    if (type < 1 || type > static_cast<uint16_t>(lastMessageType)) {
        error = "message type " + std::to_string(type) + " is unknown";
        return std::nullopt;
    }
    return FrameHeader{length - 2, type};
}

// The type is checked again because this can be called with a type that did not come through
// `decodeFrameHeader`. Faults are prefixed with the type's name, e.g. "Ping message: the message
// has 2 bytes left over".
std::optional<Message> decodeMessage(uint16_t type, const uint8_t* payload, std::size_t size, std::string& error)
{
    if (type < 1 || type > static_cast<uint16_t>(lastMessageType)) {
        error = "message type " + std::to_string(type) + " is unknown";
        return std::nullopt;
    }
    Reader r(payload, size);
    Message m = get(r, static_cast<MessageType>(type));
    if (!r.finish()) {
        error = std::string(typeName(type)) + " message: " + r.error;
        return std::nullopt;
    }
    return m;
}

std::optional<Message> decodeFrame(const Blob& frame, std::string& error)
{
    if (frame.size() < frameHeaderSize) {
        error = "a frame of " + std::to_string(frame.size()) + " bytes is shorter than its header";
        return std::nullopt;
    }
    std::optional<FrameHeader> header = decodeFrameHeader(frame.data(), error);
    if (!header)
        return std::nullopt;
    // The frame must hold exactly the announced payload; a partial or overlong buffer is refused,
    // not trimmed.
    if (frame.size() - frameHeaderSize != header->length) {
        error = "the frame announces " + std::to_string(header->length) + " bytes of message and holds " +
                std::to_string(frame.size() - frameHeaderSize);
        return std::nullopt;
    }
    return decodeMessage(header->type, frame.data() + frameHeaderSize, header->length, error);
}

// ASCII letters, digits, '-' and '_' only, 1 to `maxGameIdBytes` of them; any byte of 0x80 or more
// is refused.
bool wellFormedGameId(const std::string& id)
{
    if (id.empty() || id.size() > maxGameIdBytes)
        return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// Accepts printable ASCII and well-formed UTF-8 sequences of two to four bytes. It walks a lead
// byte, then its continuation bytes, and refuses overlong forms, surrogates, values past U+10FFFF
// and the C1 controls U+0080 to U+009F.
bool validText(const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x20 || c == 0x7f)
            return false; // control characters would let a chat line rewrite a terminal or a log
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t cp = 0;
        // The lead byte's high bits give the sequence length, and its low bits start the code
        // point.
        if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // A stray continuation byte (10xxxxxx) or a byte of 0xf8 and up cannot start a
            // sequence.
            return false;
        }
        // There must be `extra` bytes after the lead. For a two-byte lead at the last position, n
        // - i is 1, so the text is refused.
        if (n - i <= static_cast<std::size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            cp = cp << 6 | (s[i + k] & 0x3f);
        }
        // The smallest code point each length may carry; C0 80 decodes to 0, below 0x80, and is
        // refused as overlong. C3 A9 gives 3 << 6 | 0x29 = 0xE9 and is accepted.
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || (cp >= 0x80 && cp < 0xa0))
            return false;
        i += 1 + extra;
    }
    return true;
}

// Packs at zlib level 6 into a buffer of `compressBound` size, then trims it; a compression
// failure gives an empty blob.
Blob deflateBlob(const Blob& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Blob out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// Unpacks in 64 KiB steps and checks the total after each step, so at most one chunk beyond
// `maxInflatedSize` is ever held before refusing.
std::optional<Blob> inflateBlob(const uint8_t* data, std::size_t size, std::string& error)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = "could not be unpacked";
        return std::nullopt;
    }
    Blob out;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    uint8_t chunk[65536];
    while (status == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        // Any zlib error ends the loop; `whole` is then false and the input is refused.
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (out.size() > maxInflatedSize) {
            inflateEnd(&z);
            error = "unpacks to more than " + std::to_string(maxInflatedSize) + " bytes";
            return std::nullopt;
        }
        // With all input used and output room left, the stream wants more input that will never
        // come, so a truncated stream stops here.
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0)
            break; // input ended before the stream did
    }
    // Trailing bytes after the end of the stream also count as not whole.
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) {
        error = "is not a whole packed stream";
        return std::nullopt;
    }
    return out;
}

} // namespace vxm::net
