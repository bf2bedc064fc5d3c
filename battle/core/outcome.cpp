/*
 * Decides when a battle is over, sums each army's units and tallies into an outcome, and formats
 * it as one log line. settleBattleEnd uses the outcomeLogged and endSaved flags so the line is
 * written and the end saved at most once; takeBattleEndAsSaved sets them for a restored battle.
 * Tallies travel as an extra block: a version, then four int32 per player, written and read in
 * player order.
 */
#include "outcome.h"

#include <atomic>

#include "battle/core/log.h"
#include "battle/core/turnFlow.h"
#include "battle/simulation/projectiles.h"
#include "battle/state/messageLine.h"

namespace vxm {

namespace {

constexpr int32_t talliesVersion = 1;


// Counts the undefeated players from 0 through lastPlayer, stopping at playerCount.
int playersLeft()
{
    int left = 0;
    for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p)
        left += !isDefeated(p);
    return left;
}

std::string armyFigures(const ArmyOutcome& a)
{
    return a.name + ": " + std::to_string(a.fielded) + " fielded, " + std::to_string(a.lost) + " lost, " +
           std::to_string(a.tally.unitsDestroyed) + " destroyed (" + std::to_string(a.tally.pointsDestroyed) +
           " points), " + std::to_string(a.tally.shotsFired) + " shots, " + std::to_string(a.tally.hits) + " hits";
}

bool readTallies(const Bytes& data, ArmyTally (&out)[playerCount])
{
    ByteReader r(data);
    int32_t version = 0;
    // The exact size check (version plus 16 bytes per player) guarantees the unchecked reads below
    // cannot run short.
    if (!r.readInt32(version) || version != talliesVersion || r.remaining() != std::size_t(playerCount) * 16)
        return false;
    for (ArmyTally& t : out) {
        r.readInt32(t.shotsFired);
        r.readInt32(t.hits);
        r.readInt32(t.unitsDestroyed);
        r.readInt32(t.pointsDestroyed);
        // Any negative count, or more units destroyed than unitTableSize, rejects the whole block.
        // The caller reads into a local array, so the battle's tallies are untouched.
        if (t.shotsFired < 0 || t.hits < 0 || t.unitsDestroyed < 0 || t.unitsDestroyed > unitTableSize ||
            t.pointsDestroyed < 0)
            return false;
    }
    return true;
}

} // namespace

bool battleOver()
{
    return battle().lastPlayer >= 1 && battle().lastPlayer < playerCount && playersLeft() <= 1 && !projectilesInFlight();
}

BattleOutcome battleOutcome()
{
    BattleOutcome o;
    o.victor = victor();
    // roundNumber counts from zero, so 0 gives "1 round."
    o.rounds = battle().roundNumber + 1;
    for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p) {
        ArmyOutcome a;
        a.player = p;
        a.name = battle().armyNames[p].str();
        for (int s = 0; s < slotsPerPlayer; ++s) {
            const Unit& u = unitAt(p, s);
            // fielded counts present slots; lost counts those that are present and destroyed.
            a.fielded += u.present;
            a.lost += u.present && u.destroyed;
        }
        a.tally = battle().armyTallies[p];
        o.armies.push_back(a);
    }
    return o;
}

std::string outcomeLine(const BattleOutcome& o)
{
    std::string line = "Battle over after " + std::to_string(o.rounds) + (o.rounds == 1 ? " round. " : " rounds. ");
    // A victor index outside armies, -1 included, reads "No one won."
    line += o.victor >= 0 && o.victor < int(o.armies.size()) ? "Victor: " + o.armies[std::size_t(o.victor)].name + "."
                                                              : std::string("No one won.");
    for (const ArmyOutcome& a : o.armies)
        line += " " + armyFigures(a) + ".";
    return line;
}

bool settleBattleEnd()
{
    // Nothing to do is not a failure, so this returns true.
    if (battle().outcomeLogged || !battleOver())
        return true;
    battle().outcomeLogged = true;
    logWrite(outcomeLine(battleOutcome()) + "\n");
    // endSaved is set before the save is tried. A failed save is therefore reported once and never
    // retried.
    if (battle().endSaved || battle().outlets->saveFile.empty())
        return true;
    battle().endSaved = true;
    std::string error;
    if (saveEmailGame(battle().outlets->saveFile.str(), error))
        return true;
    postMessage("Could not save the e-mail game, Sir!");
    logWrite("Could not save the e-mail game: " + error + "\n");
    return false;
}

void takeBattleEndAsSaved()
{
    battle().endSaved = battleOver();
    // A battle over already keeps its line: restored again (after a replay,
    // say) it is still the one battle of this run.
    if (!battle().endSaved)
        battle().outcomeLogged = false;
}


ExtraBlock encodeTalliesBlock()
{
    ByteWriter w;
    w.int32(talliesVersion);
    for (const ArmyTally& t : battle().armyTallies) {
        w.int32(t.shotsFired);
        w.int32(t.hits);
        w.int32(t.unitsDestroyed);
        w.int32(t.pointsDestroyed);
    }
    return ExtraBlock{OutcomeBlock, w.data()};
}

void restoreTallies(const std::vector<ExtraBlock>& extras)
{
    // Zeroing first is what makes a missing or damaged block count from zero.
    resetTallies();
    const ExtraBlock* found = nullptr;
    for (const ExtraBlock& b : extras)
        if (b.identifier == OutcomeBlock)
            found = &b; // the last one given, as for the battle's own blocks
    if (!found)
        return;
    ArmyTally read[playerCount];
    if (!readTallies(found->data, read)) {
        // The static flag is shared by all calls, so the warning appears once per process however
        // many restores fail.
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            logWrite("The battle's shots and hits in the game file are damaged; they are counted from here on\n");
        return;
    }
    std::copy(std::begin(read), std::end(read), battle().armyTallies);
}

} // namespace vxm
