// A replay is drawn through the watcher's eyes: tick by tick, the frame's
// unit filter shows an enemy exactly when the watcher's own units would see
// it in the watcher's turn.
#include <algorithm>

#include "battle/presentation/frame.h"
#include "recordFixture.h"
#include "battle/view/view.h"

using namespace vxm;
using namespace vxm::recordtest;

namespace {

class ReplayView : public RecordTest {
protected:
    void TearDown() override
    {
        windowView().viewPlayer = -1;
        RecordTest::TearDown();
    }

    // The visible flags the rules would give `player`'s turn now; the battle
    // is left as it was.
    static std::vector<bool> seenInTurnOf(int player)
    {
        std::vector<Unit> kept(battle().units, battle().units + unitTableSize);
        const int32_t current = battle().currentPlayer;
        battle().currentPlayer = player;
        updateVisibility();
        std::vector<bool> seen(unitTableSize);
        for (int e = 0; e < unitTableSize; ++e)
            seen[e] = battle().units[e].visible;
        std::copy(kept.begin(), kept.end(), battle().units);
        battle().currentPlayer = current;
        return seen;
    }
};

TEST_F(ReplayView, ShowsNoEnemyTheWatchersUnitsCouldNotSee)
{
    startProgram();
    northsTurn();
    const TurnRecords records = recordsOf(savedFile());
    ASSERT_EQ(records.turns.size(), 1u);

    TurnReplay replay;
    std::string error;
    ASSERT_TRUE(replay.begin(records.turns[0], error)) << error;
    const int watcher = 1;
    windowView().viewPlayer = watcher;
    int ticks = 0, hiddenTicks = 0, seenTicks = 0;
    while (!replay.done() && battle().currentPlayer == 0) {
        ASSERT_TRUE(viewingOtherPlayer());
        updateShownSight();
        const std::vector<bool> seen = seenInTurnOf(watcher);
        for (int slot = 0; slot < slotsPerPlayer; ++slot) {
            const Unit& u = unitAt(0, slot);
            if (!u.present || !u.placed)
                continue;
            const std::size_t e = static_cast<std::size_t>(&u - battle().units);
            ASSERT_EQ(shownVisible(u), seen[e]) << "tick " << ticks << ", North's slot " << slot;
            hiddenTicks += !seen[e] && u.visible; // drawn, were the turn shown through North's eyes
            seenTicks += seen[e];
        }
        replay.step();
        ++ticks;
    }
    // Both sides of the filter were put to work: units hidden from the
    // watcher that their own player sees, and units in the watcher's sight.
    EXPECT_GT(ticks, 100);
    EXPECT_GT(hiddenTicks, 0);
    EXPECT_GT(seenTicks, 0);
}

// A shell shows where it was fired from: through the watcher's eyes it is
// drawn only where the watcher's own units look with a clear line.
TEST_F(ReplayView, ShowsNoShellWhereTheWatchersUnitsCannotLook)
{
    const struct {
        const char* what;
        float x, y;
        int viewer;
        bool shown;
    } cases[] = {
        {"beside North's tank behind the wall", 18.5f, 14.5f, 1, false},
        {"on South's own tank", 12.5f, 7.5f, 1, true},
        {"beside South's tank, in the open", 13.5f, 8.5f, 1, true},
        {"beside North's tank, in North's own turn", 18.5f, 14.5f, -1, true},
    };
    for (const auto& c : cases) {
        windowView().viewPlayer = c.viewer;
        EXPECT_EQ(shownProjectile(c.x, c.y), c.shown) << c.what;
    }
}

} // namespace
