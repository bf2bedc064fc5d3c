/*
 * Keeps the battle's history in its own layer slot of the battle state and turns it to and from an
 * extra block. The block holds a version, the opening's raw and deflated sizes, the deflated
 * opening and a turn count. Each turn then follows as player, seed, tick count, tick byte size and
 * encoded ticks. Decoding bounds every field before using it, appending walks the same layout by
 * sizes alone, and turnsSinceLast replays the turns from the opening to rebuild each turn's
 * starting battle.
 */
#include "battleHistory.h"

#include <zlib.h>

#include <algorithm>

#include "battle/core/log.h"
#include "battle/core/turnFlow.h"
#include "battle/state/battleState.h"
#include "replay.h"

namespace vxm {

namespace {

// The battle's history, turn by turn.
struct HistoryLayer : LayerState<HistoryLayer> {
    BattleHistory history;
};
HistoryLayer& layer() { return battle().layers.get<HistoryLayer>(LayerSlot::History); }

void writeTurn(ByteWriter& w, const HistoryTurn& t)
{
    // The runs are put into a TurnRecord only to count their ticks; the count is stored so that a
    // reader can check it against longestTurnTicks before decoding.
    TurnRecord counted;
    counted.runs = t.runs;
    const Bytes ticks = encodeTicks(t.runs);
    w.int32(t.player);
    w.int32(static_cast<int32_t>(t.seed));
    w.int32(static_cast<int32_t>(counted.tickCount()));
    w.int32(static_cast<int32_t>(ticks.size()));
    w.bytes(ticks.data(), ticks.size());
}

} // namespace

ExtraBlock encodeBattleHistory(const BattleHistory& h)
{
    ByteWriter w;
    w.int32(battleHistoryVersion);
    const Bytes opening = deflateStream(h.opening, Z_BEST_SPEED);
    // The raw size comes before the packed bytes so that a reader can bound the inflated opening
    // and give it its size.
    w.int32(static_cast<int32_t>(h.opening.size()));
    w.int32(static_cast<int32_t>(opening.size()));
    w.bytes(opening.data(), opening.size());
    w.int32(static_cast<int32_t>(h.turns.size()));
    for (const HistoryTurn& t : h.turns)
        writeTurn(w, t);
    return {BattleHistoryBlock, std::move(w.data())};
}

bool appendToHistoryBlock(Bytes& block, const HistoryTurn& turn, std::string& error)
{
    ByteReader r(block);
    int32_t version = 0, rawSize = 0, packedSize = 0, count = 0;
    // Nothing is written to the block until every field has passed, so any failure leaves it as it
    // was. The opening is only stepped over and never inflated here.
    if (!r.readInt32(version) || version != battleHistoryVersion || !r.readInt32(rawSize) || rawSize < 0 ||
        rawSize > largestStartStream || !r.readInt32(packedSize) || packedSize < 0 ||
        static_cast<std::size_t>(packedSize) > r.remaining()) {
        error = "the battle history's opening is damaged";
        return false;
    }
    r.skip(static_cast<std::size_t>(packedSize));
    // The count's offset is kept so that it can be raised in place once all turns are checked.
    const std::size_t countAt = r.offset();
    // count >= mostHistoryTurns refuses a full history, because one more turn must still fit under
    // the count ≤ mostHistoryTurns that decoding accepts.
    if (!r.readInt32(count) || count < 0 || count >= mostHistoryTurns) {
        error = "the battle history's count of turns is missing or out of range";
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t player = 0, seed = 0, tickCount = 0, tickBytes = 0;
        if (!r.readInt32(player) || player < 0 || player >= playerCount || !r.readInt32(seed) ||
            !r.readInt32(tickCount) || tickCount < 0 || tickCount > longestTurnTicks || !r.readInt32(tickBytes) ||
            tickBytes < 0 || static_cast<std::size_t>(tickBytes) > r.remaining()) {
            error = "turn " + std::to_string(i + 1) + " of the battle history is damaged";
            return false;
        }
        r.skip(static_cast<std::size_t>(tickBytes));
    }
    // Trailing bytes mean the layout is not what it claims, so no turn is appended after them.
    if (r.remaining() != 0) {
        error = "the battle history has " + std::to_string(r.remaining()) + " bytes after its last turn";
        return false;
    }
    putInt32(block.data() + countAt, count + 1);
    ByteWriter w;
    writeTurn(w, turn);
    block.insert(block.end(), w.data().begin(), w.data().end());
    return true;
}

bool decodeBattleHistory(const Bytes& data, BattleHistory& out, std::string& error)
{
    // out is emptied first and only filled from `read` at the end, so every failure returns an
    // empty history.
    out = {};
    ByteReader r(data);
    int32_t version = 0, rawSize = 0, packedSize = 0, count = 0;
    if (!r.readInt32(version) || version != battleHistoryVersion) {
        error = "the battle history has version " + std::to_string(version) + ", this program reads version " +
                std::to_string(battleHistoryVersion);
        return false;
    }
    BattleHistory read;
    if (!r.readInt32(rawSize) || rawSize < 0 || rawSize > largestStartStream || !r.readInt32(packedSize) ||
        packedSize < 0 || static_cast<std::size_t>(packedSize) > r.remaining() ||
        !inflateStream(data.data() + r.offset(), static_cast<std::size_t>(packedSize), static_cast<std::size_t>(rawSize),
                 read.opening)) {
        error = "the battle history's opening is damaged";
        return false;
    }
    r.skip(static_cast<std::size_t>(packedSize));
    if (!r.readInt32(count) || count < 0 || count > mostHistoryTurns) {
        error = "the battle history's count of turns is missing or out of range";
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        HistoryTurn t;
        int32_t seed = 0, tickCount = 0, tickBytes = 0;
        const std::string which = "turn " + std::to_string(i + 1) + " of the battle history ";
        if (!r.readInt32(t.player) || t.player < 0 || t.player >= playerCount || !r.readInt32(seed)) {
            error = which + "names no player from 0 to 7";
            return false;
        }
        // The seed was written as int32 and is cast back, so a seed above INT32_MAX comes back
        // unchanged.
        t.seed = static_cast<uint32_t>(seed);
        if (!r.readInt32(tickCount) || tickCount < 0 || tickCount > longestTurnTicks || !r.readInt32(tickBytes) ||
            tickBytes < 0 || static_cast<std::size_t>(tickBytes) > r.remaining() ||
            !decodeTicks(data.data() + r.offset(), static_cast<std::size_t>(tickBytes), tickCount, t.runs)) {
            error = which + "has damaged input";
            return false;
        }
        r.skip(static_cast<std::size_t>(tickBytes));
        read.turns.push_back(std::move(t));
    }
    if (r.remaining() != 0) {
        error = "the battle history has " + std::to_string(r.remaining()) + " bytes after its last turn";
        return false;
    }
    out = std::move(read);
    return true;
}

std::vector<TurnRecord> turnsSinceLast(const BattleHistory& history, int player, Bytes& end)
{
    // first stays 0 when the player has no turn in the history, so every turn is a candidate.
    std::size_t first = 0;
    for (std::size_t i = history.turns.size(); i-- > 0;)
        if (history.turns[i].player == player) {
            first = i + 1;
            break;
        }
    // With 10 turns and the player's last turn at index 6, first is 7, raised to 10 −
    // mostRecordedTurns when that is larger; the min keeps that subtraction from going below zero.
    first = std::max(first, history.turns.size() - std::min<std::size_t>(history.turns.size(), mostRecordedTurns));
    std::vector<TurnRecord> since;
    end.clear();
    ScratchBattle scratch;
    LogSilence silence;
    Bytes start = history.opening;
    for (std::size_t i = 0; i < history.turns.size(); ++i) {
        const HistoryTurn& t = history.turns[i];
        // Each turn starts from the battle that the previous replay left, and the record takes
        // that stream by move before start is rebuilt.
        TurnRecord turn{t.player, t.seed, std::move(start), t.runs};
        TurnReplay replay;
        std::string error;
        // A turn that cannot begin makes the whole result empty, with end already cleared, because
        // none of the later starts could be rebuilt.
        if (!replay.begin(turn, error))
            return {};
        while (!replay.done())
            replay.step();
        start = encodeBattle();
        // Turns before `first` are still replayed, only to carry the battle forward.
        if (i >= first)
            since.push_back(std::move(turn));
    }
    enterTurnStart();
    end = encodeBattle();
    return since;
}

void beginHistory(const std::vector<ExtraBlock>& extras, const Bytes& turnStart)
{
    layer().history = {};
    if (const ExtraBlock* block = findExtraBlock(extras, BattleHistoryBlock)) {
        std::string error;
        if (decodeBattleHistory(block->data, layer().history, error))
            return;
        // A failed decode leaves the history empty, so it starts over from turnStart.
        logWrite("Battle history: " + error + "; the battle is kept from this turn on\n");
    }
    layer().history.opening = turnStart;
}

void addToHistory(const TurnRecord& turn)
{
    // An empty opening marks a history not yet begun, so turns played after resetHistory and
    // before beginHistory are not kept.
    if (!layer().history.opening.empty())
        layer().history.turns.push_back(HistoryTurn{turn.player, turn.seed, turn.runs});
}

const BattleHistory& battleHistory() { return layer().history; }

void resetHistory() { layer().history = {}; }

} // namespace vxm
