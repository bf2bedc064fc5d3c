#include "turnRecorder.h"

#include <chrono>
#include <cstdlib>

#include "battle/simulation/dice.h"
#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/outcome.h"
#include "battle/state/messageLine.h"
#include "battleHistory.h"
#include "digestStore.h"
#include "replay.h"
#include "turnStart.h"

namespace vxm {

namespace {

// The battle's turn record.
struct RecorderLayer : LayerState<RecorderLayer> {
    TurnRecord playing;                // the turn under way
    std::vector<TurnRecord> finished;  // turns a receiver may still need
    std::vector<TurnRecord> received;  // what the file brought, to watch
    bool sourceAdded = false;
};
RecorderLayer& layer() { return battle().layers.get<RecorderLayer>(LayerSlot::TurnRecorder); }

// Turns up to and including the receiver's own last one are of no use to it;
// and a receiver never needs more than the other seats' turns of one round.
void keepWhatReceiverNeeds(int receiver)
{
    for (std::size_t i = layer().finished.size(); i-- > 0;)
        if (layer().finished[i].player == receiver) {
            layer().finished.erase(layer().finished.begin(), layer().finished.begin() + static_cast<std::ptrdiff_t>(i + 1));
            break;
        }
    while (layer().finished.size() > static_cast<std::size_t>(mostRecordedTurns))
        layer().finished.erase(layer().finished.begin());
}

void addRecordBlock(std::vector<ExtraBlock>& blocks)
{
    keepWhatReceiverNeeds(battle().currentPlayer);
    TurnRecords records;
    records.nextSeed = layer().playing.seed;
    records.turns = layer().finished;
    blocks.push_back(encodeTurnRecords(records));
    // A battle saved at its end carries its last turn too, as far as it went.
    if (!battleHistory().opening.empty()) {
        BattleHistory h = battleHistory();
        if (battleOver())
            h.turns.push_back(HistoryTurn{layer().playing.player, layer().playing.seed, layer().playing.runs});
        blocks.push_back(encodeBattleHistory(h));
    }
    std::string error;
    if (!rememberWrittenState(encodeBattle(), error))
        logWrite("Could not keep the digest of this turn: " + error + "\n");
}

void tell(const std::string& text)
{
    postMessage(text);
    logWrite(text + "\n");
}

std::string armyOf(int player) { return player >= 0 && player < playerCount ? battle().armyNames[player].str() : "?"; }

void report(const std::vector<TurnVerdict>& verdicts)
{
    for (const TurnVerdict& v : verdicts) {
        switch (v.check) {
        case TurnCheck::Matches: break;
        case TurnCheck::OpeningUnchecked:
            logWrite("The opening of the battle was written by another program and is taken as it is\n");
            break;
        case TurnCheck::Differs: tell("The turn of " + armyOf(v.player) + " does not match its record, Sir!"); break;
        case TurnCheck::StartNotOurs:
            tell("The turn of " + armyOf(v.player) + " does not start from the battle you sent, Sir!");
            break;
        }
    }
}

// Checks what the file brought; returns the seed of this turn, or 0 when the
// file has none to give.
uint32_t takeReceivedRecord(bool check, bool& haveSeed)
{
    haveSeed = false;
    const std::vector<ExtraBlock> extras = loadedExtraBlocks();
    const ExtraBlock* block = findExtraBlock(extras, TurnRecordBlock);
    if (!block) {
        if (check)
            tell("This game file has no turn record; its turns are not checked, Sir!");
        return 0;
    }
    TurnRecords records;
    std::string error;
    if (!decodeTurnRecords(block->data, records, error)) {
        if (check)
            tell("The turn record of this game file is damaged; its turns are not checked, Sir!");
        logWrite("Turn record: " + error + "\n");
        return 0;
    }
    haveSeed = true;
    if (records.version < turnRecordVersion) {
        // Its turns were rolled with other dice: played again here they would
        // all look tampered with, and handed on they would to the next player.
        if (check)
            tell("This game file was recorded by an older version; its turns are not checked, Sir!");
        return records.nextSeed;
    }
    if (check)
        report(verifyTurnRecords(records, encodeBattle(), battle().currentPlayer));
    layer().received = records.turns;
    layer().finished = std::move(records.turns);
    return records.nextSeed;
}

} // namespace

uint32_t clockSeed()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    return static_cast<uint32_t>(ns ^ (ns >> 32));
}

void startRecording(bool continued, bool check)
{
    if (!layer().sourceAdded) {
        addExtraBlockSource(addRecordBlock);
        layer().sourceAdded = true;
    }
    bool haveSeed = false;
    uint32_t seed = continued ? takeReceivedRecord(check, haveSeed) : 0;
    if (!haveSeed)
        seed = clockSeed();
    beginTurn(seed);
    layer().playing = TurnRecord{battle().currentPlayer, seed, turnStartBattle(), {}};
    beginHistory(continued ? loadedExtraBlocks() : std::vector<ExtraBlock>{}, turnStartBattle());
}

void recordTick(const InputSnapshot& input) { layer().playing.append(input); }

void recordHandOver()
{
    const uint32_t seed = clockSeed();
    beginTurn(seed);
    addToHistory(layer().playing);
    layer().finished.push_back(std::move(layer().playing));
    keepWhatReceiverNeeds(battle().currentPlayer);
    layer().playing = TurnRecord{battle().currentPlayer, seed, turnStartBattle(), {}};
}

const std::vector<TurnRecord>& receivedTurns() { return layer().received; }

void receiveTurns(std::vector<TurnRecord> turns, uint32_t seed)
{
    layer().received = std::move(turns);
    layer().playing = TurnRecord{battle().currentPlayer, seed, turnStartBattle(), {}};
}

uint32_t currentTurnSeed() { return layer().playing.seed; }

void restartTurnRecord() { layer().playing.runs.clear(); }

void resetRecording()
{
    layer().playing = TurnRecord{};
    layer().finished.clear();
    layer().received.clear();
    resetHistory();
    if (layer().sourceAdded)
        clearExtraBlockSources();
    layer().sourceAdded = false;
}

} // namespace vxm
