// The filter's memory between views: which enemy keeps its id, and which
// smoke an army knows of.
#include <algorithm>

#include "battle/core/coreFixture.h"
#include "battle/simulation/visibility.h"
#include "net/sealed/armyFilter.h"

using namespace vxm;
using namespace vxm::coretest;
using namespace vxm::sealed;

namespace {

constexpr int watcher = 0;
constexpr int enemy = 1;

class ArmyFilterMemory : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        drawMap({"................................"}, 32);
        field(watcher, 0, mediumHull, lightTurret, 10, 10, 0); // looks towards +y
        battle().currentPlayer = enemy;
    }

    static void moveUnit(int player, int slot, int x, int y)
    {
        Unit& u = unitAt(player, slot);
        battle().grid[u.x][u.y].unitSlot = -1;
        u.x = x;
        u.y = y;
        battle().grid[x][y].unitSlot = slot;
        battle().grid[x][y].unitPlayer = player;
    }

    static const Contact* contactAt(const ArmyView& v, int x, int y)
    {
        auto c = std::find_if(v.contacts.begin(), v.contacts.end(), [&](const Contact& k) { return k.x == x && k.y == y; });
        return c == v.contacts.end() ? nullptr : &*c;
    }

    ArmyFilter filter{watcher};
};

TEST_F(ArmyFilterMemory, IdsFollowCellsAndAreNeverGivenTwice)
{
    // Slot 5 stands west of slot 2: the first id goes to the western cell.
    field(enemy, 5, lightHull, lightTurret, 9, 16);
    field(enemy, 2, lightHull, lightTurret, 11, 16);
    ArmyView v = filter.view(battle());
    ASSERT_EQ(v.contacts.size(), 2u);
    EXPECT_EQ(contactAt(v, 9, 16)->id, 1u);
    EXPECT_EQ(contactAt(v, 11, 16)->id, 2u);

    // Slot 2 drives on in sight and keeps its id; slot 5 leaves sight and,
    // back again, is a stranger with a new id.
    moveUnit(enemy, 2, 11, 17);
    moveUnit(enemy, 5, 9, 2);
    v = filter.view(battle());
    ASSERT_EQ(v.contacts.size(), 1u);
    EXPECT_EQ(contactAt(v, 11, 17)->id, 2u);
    moveUnit(enemy, 5, 9, 16);
    v = filter.view(battle());
    ASSERT_EQ(v.contacts.size(), 2u);
    EXPECT_EQ(contactAt(v, 9, 16)->id, 3u);
}

TEST_F(ArmyFilterMemory, TheMessageLineIsTheMoversFromItsTurnOn)
{
    ArmyFilter enemyFilter{enemy};
    enemyFilter.view(battle()); // the filters look from the turn's start on
    filter.view(battle());
    advanceMessageClock();
    postMessage("Hit Front, Sir!");
    EXPECT_EQ(enemyFilter.view(battle()).messages.size(), 1u);
    EXPECT_TRUE(filter.view(battle()).messages.empty());

    // The turn passes while the report still shows: it stays the enemy's.
    advanceMessageClock();
    battle().currentPlayer = watcher;
    ++battle().turnsPassed;
    EXPECT_TRUE(filter.view(battle()).messages.empty());
    advanceMessageClock();
    postMessage("Out of range, Sir!");
    const ArmyView v = filter.view(battle());
    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_EQ(v.messages[0].text, "Out of range, Sir!");
    EXPECT_TRUE(enemyFilter.view(battle()).messages.empty());
}

TEST_F(ArmyFilterMemory, SmokeIsKnownWhereTheArmySawItLaid)
{
    filter.view(battle());
    // Two smoke shells burst: one in the watcher's close circle, one far off.
    Projectile near{}, far{};
    near.x = 12.5f, near.y = 11.5f, near.shell = smokeShell, near.burstScale = 18.0f;
    far.x = 25.5f, far.y = 25.5f, far.shell = smokeShell, far.burstScale = 18.0f;
    battle().projectiles = {near, far};
    ArmyView v = filter.view(battle());
    ASSERT_EQ(v.shells.size(), 1u);
    EXPECT_EQ(v.shells[0].x, near.x);

    // Both lay their smoke; the watcher knows only the one it saw.
    battle().projectiles.clear();
    for (auto [x, y] : {std::pair{12, 11}, std::pair{25, 25}}) {
        battle().grid[x][y].smoke = true;
        battle().grid[x][y].smokeUntil = 4;
    }
    v = filter.view(battle());
    ASSERT_EQ(v.smoke.size(), 1u);
    EXPECT_EQ(v.smoke[0], (SmokeCell{12, 11, 4}));

    // In its own turn the watcher fires smoke itself: that it knows wherever.
    battle().currentPlayer = watcher;
    Projectile own{};
    own.x = 3.5f, own.y = 28.5f, own.shell = smokeShell, own.burstScale = 18.0f;
    battle().projectiles = {own};
    filter.view(battle());
    battle().projectiles.clear();
    battle().grid[3][28].smoke = true;
    battle().grid[3][28].smokeUntil = 5;
    v = filter.view(battle());
    EXPECT_EQ(v.smoke, (std::vector<SmokeCell>{{3, 28, 5}, {12, 11, 4}}));
    EXPECT_TRUE(std::none_of(v.smoke.begin(), v.smoke.end(), [](const SmokeCell& s) { return s.x == 25; }))
        << "smoke laid unseen stays unknown in the army's own turn";

    // Cleared as a turn begins after its last round, it is gone for everyone.
    battle().grid[12][11].smoke = false;
    ++battle().turnsPassed;
    v = filter.view(battle());
    EXPECT_EQ(v.smoke, (std::vector<SmokeCell>{{3, 28, 5}}));
}

} // namespace
