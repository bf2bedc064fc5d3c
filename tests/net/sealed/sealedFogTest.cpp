// The seal at the level of views: a scripted battle in which an enemy tank
// stands behind a wall, drives and fires a smoke round where the watching
// army cannot see it, then drives into sight. Every view the watching army gets goes through
// the frame codec, as it would over the network, and is held to a filter
// written here from the battle alone; the battle the program would build
// from those frames holds nothing more.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <tuple>

#include "battle/core/coreFixture.h"
#include "battle/core/pathField.h"
#include "battle/simulation/visibility.h"
#include "net/sealed/armyFilter.h"
#include "net/sealed/viewFrame.h"
#include "net/sealed/viewedBattle.h"
#include "referenceSight.h"

using namespace vxm;
using namespace vxm::coretest;
using namespace vxm::sealed;
using namespace vxm::sealed::test;

namespace {

constexpr int watcher = 0;
constexpr int mover = 1;
constexpr int hunterSlot = 1;

// What the watching army should see, worked out from the battle in the
// plainest way: the reference sight (every scan its own line) with the turn
// lent to the army for the moment, and shells within a unit's close circle.
struct Expected {
    std::vector<Contact> contacts; // ids left 0, by cell
    std::vector<ShownShell> shells;
};

Expected expectedFor(int army)
{
    const bool moves = army == battle().currentPlayer;
    Expected e;
    e.contacts = referenceContacts(army);
    for (const Projectile& p : battle().projectiles) {
        bool near = moves;
        for (int slot = 0; slot < slotsPerPlayer && !near; ++slot) {
            const Unit& u = unitAt(army, slot);
            const int cx = static_cast<int>(std::floor(p.x)), cy = static_cast<int>(std::floor(p.y));
            const int reach = u.present && u.placed && !u.destroyed ? hullTypes[u.hullType].closeSightRange : -1;
            near = (cx - u.x) * (cx - u.x) + (cy - u.y) * (cy - u.y) <= reach * reach &&
                   hasLineOfSight(u.x + 0.5f, u.y + 0.5f, cx + 0.5f, cy + 0.5f);
        }
        if (near)
            e.shells.push_back({p.x, p.height, p.y, p.shell, p.burstScale});
    }
    return e;
}

// One program's end of the link: frames in, views out, the viewed battle.
struct Program {
    explicit Program(int army) : filter(army) {}
    ArmyFilter filter;      // the server's side
    ArmyView sent;          // the last view the server sent
    bool anySent = false;
    FrameBytes frame;       // the last frame
    ArmyView held;          // what the program decoded
    ViewedBattle viewed;
    std::size_t bytes = 0;
};

// The battle as the viewed battle shows it, cell by cell, so that two viewed
// battles compare whatever slots they gave the same contacts.
void expectSameShown(const Battle& a, const Battle& b)
{
    ASSERT_EQ(std::tie(a.mapWidth, a.mapHeight, a.currentPlayer, a.phase, a.roundNumber),
              std::tie(b.mapWidth, b.mapHeight, b.currentPlayer, b.phase, b.roundNumber));
    for (int x = 0; x < a.mapWidth; ++x)
        for (int y = 0; y < a.mapHeight; ++y) {
            const MapCell &ca = a.grid[x][y], &cb = b.grid[x][y];
            ASSERT_EQ(std::tie(ca.terrain, ca.smoke, ca.smokeUntil), std::tie(cb.terrain, cb.smoke, cb.smokeUntil));
            ASSERT_EQ(ca.unitSlot < 0, cb.unitSlot < 0) << "cell " << x << ", " << y;
            if (ca.unitSlot >= 0) {
                ASSERT_EQ(ca.unitPlayer, cb.unitPlayer);
                EXPECT_TRUE(sameUnit(a.units[ca.unitSlot * playerCount + ca.unitPlayer],
                                     b.units[cb.unitSlot * playerCount + cb.unitPlayer]));
            }
        }
    ASSERT_EQ(a.projectiles.size(), b.projectiles.size());
}

class SealedFog : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // A wall across row 14 with one gap at column 20.
        drawMap({"................................"}, 32);
        for (int x = 0; x < 32; ++x)
            if (x != 20)
                battle().grid[x][14].terrain = 4;
        battle().lastPlayer = 1;
        battle().armyNames[0] = "Blue Force";
        battle().armyNames[1] = "Red Force";
        field(watcher, 0, hqHull, refuelUnitTurret, 2, 2);
        field(watcher, 1, mediumHull, lightTurret, 20, 8, 0);
        field(mover, 0, hqHull, refuelUnitTurret, 30, 30);
        Unit& hunter = field(mover, hunterSlot, lightHull, lightTurret, 24, 22, 2);
        std::snprintf(hunter.name, sizeof hunter.name, "Hidden Hunter");
        arm(hunter, smokeShell, 20);
        // A scout close behind the watcher's tank: in its all-round circle,
        // outside both cones, so seen but never identified.
        field(mover, 2, ifvHull, mgTurret, 20, 3);
        battle().currentPlayer = mover;
        battle().phase = MovementPhase;
        updateVisibility();
    }

    // Runs one tick, then sends every program its view as the server would.
    void step(const InputSnapshot& in = {})
    {
        sounds.clear();
        tick(in);
        deliver();
    }

    void deliver()
    {
        std::vector<SoundHeard> heard;
        for (const Sound& s : sounds)
            heard.push_back({s.sample, s.x, s.height, s.y});
        // The facts the server reads once a tick, partly from the tick
        // before, are what a fresh reading of the battle gives.
        facts = readTick(battle(), heard, &facts);
        const TickFacts fresh = readTick(battle(), heard);
        EXPECT_EQ(facts.smoke, fresh.smoke);
        EXPECT_EQ(facts.sight, fresh.sight);
        EXPECT_EQ(*facts.terrain, *fresh.terrain);
        sendViews(facts);
        blueSmokeViews += !blue.held.smoke.empty();
        moverSawShells += !red.held.shells.empty();
        moverHeard += !red.held.sounds.empty();
        const Unit& hunter = unitAt(mover, hunterSlot);
        const bool seesHunter = std::any_of(blue.held.contacts.begin(), blue.held.contacts.end(),
                                            [&](const Contact& c) { return c.x == hunter.x && c.y == hunter.y; });
        if (seesHunter && firstSeenAt < 0)
            firstSeenAt = battle().logicTicks;
        if (firstSeenAt >= 0)
            return;
        ++hiddenViews;
        if (blue.held.contacts.size() != 1 || !blue.held.shells.empty() || !blue.held.sounds.empty())
            ++leaks; // anything but the scout
        expectBlindFrame(heard);
    }

    // Until the watcher sees the hunter, its frames are byte for byte those
    // of a battle in which the hunter does not exist: nothing of its slot,
    // cell or state is in them.
    void expectBlindFrame(const std::vector<SoundHeard>& heard)
    {
        Unit& hunter = unitAt(mover, hunterSlot);
        const Unit kept = hunter;
        battle().grid[hunter.x][hunter.y].unitSlot = -1;
        hunter = Unit{};
        ArmyView v = blindFilter.view(battle(), heard);
        hunter = kept;
        battle().grid[hunter.x][hunter.y].unitSlot = hunterSlot;
        const FrameBytes frame = encodeViewFrame(blindSent ? &*blindSent : nullptr, v);
        EXPECT_EQ(frame, blue.frame) << "the watcher's frame at tick " << battle().logicTicks << " depends on the hunter";
        blindSent = std::move(v);
    }

    void sendViews(const TickFacts& tick)
    {
        for (Program* p : {&blue, &red}) {
            ArmyView v = p->filter.view(battle(), tick);
            const FrameBytes frame = encodeViewFrame(p->anySent ? &p->sent : nullptr, v);
            std::string error;
            std::optional<ArmyView> got = decodeViewFrame(frame.data(), frame.size(), p->anySent ? &p->held : nullptr, error);
            ASSERT_TRUE(got) << error;
            ASSERT_TRUE(*got == v) << "view " << v.sequence << " of army " << v.army << " did not come through whole";
            p->bytes += frame.size();
            p->frame = frame;
            p->sent = v;
            p->held = *got;
            p->anySent = true;
            p->viewed.apply(p->held);
            checkAgainstBattle(*p);
        }
    }

    // The view against the battle filtered here, and the viewed battle
    // against the view: own units whole, the enemy only as seen.
    void checkAgainstBattle(const Program& p)
    {
        const ArmyView& v = p.held;
        const Expected e = expectedFor(v.army);
        EXPECT_EQ(withoutIds(v.contacts), e.contacts) << "army " << v.army << " at tick " << battle().logicTicks;
        EXPECT_EQ(v.shells, e.shells) << "army " << v.army << " at tick " << battle().logicTicks;
        std::size_t own = 0;
        for (int slot = 0; slot < slotsPerPlayer; ++slot)
            if (unitAt(v.army, slot).present) {
                ASSERT_LT(own, v.ownUnits.size());
                EXPECT_TRUE(sameUnit(v.ownUnits[own].unit, unitAt(v.army, slot)));
                ++own;
            }
        EXPECT_EQ(own, v.ownUnits.size());

        const Battle& vb = p.viewed.battle();
        int present = 0;
        for (const Unit& u : vb.units)
            present += u.present;
        EXPECT_EQ(present, static_cast<int>(v.ownUnits.size() + v.contacts.size()));
        for (const Contact& c : v.contacts) {
            const int slot = p.viewed.slotOf(c.id);
            ASSERT_GE(slot, 0);
            EXPECT_EQ(vb.grid[c.x][c.y].unitSlot, slot);
            EXPECT_EQ(vb.grid[c.x][c.y].unitPlayer, c.player);
        }
        // Frame after frame, the viewed battle is the view made whole.
        if (v.sequence % 4 == 0) {
            ViewedBattle fresh;
            fresh.apply(v);
            expectSameShown(vb, fresh.battle());
        }
    }

    void pressF9()
    {
        InputSnapshot f9;
        f9.keyF9 = true;
        step(f9);
        step();
    }

    void clickAt(int x, int y, bool ctrl = false, bool alt = false)
    {
        for (const InputSnapshot& in : clickInputs(x, y, ctrl, alt))
            step(in);
    }

    // Alt over the cell (the path field), then Ctrl and a click: the move.
    void moveTo(int x, int y)
    {
        InputSnapshot alt;
        alt.alt = true;
        alt.cursorX = x;
        alt.cursorY = y;
        step(alt);
        step();
        clickAt(x, y, true);
        driveOn();
    }

    void driveOn()
    {
        for (int n = 0; n < 500 && unitAt(mover, hunterSlot).moving; ++n)
            step();
    }

    Program blue{watcher};
    Program red{mover};
    TickFacts facts;
    ArmyFilter blindFilter{watcher};
    std::optional<ArmyView> blindSent;
    int hiddenViews = 0;
    int leaks = 0;
    int moverSawShells = 0; // views of the mover's with a shell in them
    int moverHeard = 0;
    int blueSmokeViews = 0;
    int firstSeenAt = -1;
};

TEST_F(SealedFog, AnEnemyDrivingAndFiringBehindAWallIsInNoViewUntilSeen)
{
    deliver();
    // The hunter drives three cells north, still behind the wall.
    clickAt(24, 22);
    ASSERT_EQ(battle().selectedUnit, hunterSlot);
    moveTo(24, 19);
    ASSERT_EQ(unitAt(mover, hunterSlot).y, 19);
    // Into the attack phase: it fires smoke at a cell far from the watcher's units.
    pressF9();
    ASSERT_EQ(battle().phase, AttackPhase);
    clickAt(24, 28, false, true);
    ASSERT_EQ(unitAt(mover, hunterSlot).ammo[0], 19);
    for (int n = 0; n < 400 && !battle().projectiles.empty(); ++n)
        step();
    ASSERT_TRUE(battle().projectiles.empty());
    EXPECT_GT(red.bytes, 0u);

    // Nothing of it reached the watcher: no contact, no shell, no sound.
    EXPECT_EQ(firstSeenAt, -1);
    EXPECT_EQ(leaks, 0);
    EXPECT_TRUE(blue.held.messages.empty()) << "the mover's reports are the mover's";
    EXPECT_GT(moverSawShells, 0) << "the mover sees its own shells";
    EXPECT_GT(moverHeard, 0) << "and hears its own tank";
    ASSERT_TRUE(battle().grid[24][28].smoke);
    EXPECT_EQ(red.held.smoke, facts.smoke) << "the mover knows all the smoke it laid";
    const int hiddenSoFar = hiddenViews;
    EXPECT_GT(hiddenSoFar, 10);

    // The next turn it drives through the gap into the watcher's hull cone.
    pressF9(); // to the watcher
    ASSERT_EQ(battle().currentPlayer, watcher);
    EXPECT_EQ(firstSeenAt, -1) << "the watcher's own turn began without it in sight";
    pressF9();
    pressF9(); // back to the hunter
    ASSERT_EQ(battle().currentPlayer, mover);
    clickAt(24, 19);
    moveTo(20, 19);
    ASSERT_EQ(unitAt(mover, hunterSlot).x, 20);
    ASSERT_GE(firstSeenAt, 0);
    EXPECT_EQ(leaks, 0);
    EXPECT_EQ(blueSmokeViews, 0) << "the smoke it laid unseen stays unknown";
    EXPECT_TRUE(battle().grid[24][28].smoke);
    ASSERT_EQ(blue.held.contacts.size(), 2u);
    const Contact& scout = blue.held.contacts[0];
    EXPECT_EQ(std::tie(scout.id, scout.x, scout.y), std::make_tuple(1u, 20, 3));
    EXPECT_FALSE(scout.identified);
    EXPECT_EQ(std::tie(scout.hullType, scout.turretType), std::tie(unknownType, unknownType));
    const Contact& seen = blue.held.contacts[1];
    EXPECT_EQ(seen.player, mover);
    EXPECT_EQ(std::tie(seen.x, seen.y), std::tie(unitAt(mover, hunterSlot).x, unitAt(mover, hunterSlot).y));
    EXPECT_TRUE(seen.identified);
    EXPECT_EQ(std::tie(seen.hullType, seen.turretType), std::make_tuple(lightHull, lightTurret));
    EXPECT_EQ(seen.id, 2u) << "the second enemy the army ever saw";
}

TEST_F(SealedFog, TheViewedBattleHoldsNoHiddenUnitAndPlansPathsThroughItsCell)
{
    // The watcher's turn: the hunter waits in smoke just beyond the gap, on
    // the straight way from the watcher's tank to the cell it plans to reach.
    Unit& hunter = unitAt(mover, hunterSlot);
    battle().grid[hunter.x][hunter.y].unitSlot = -1;
    hunter.x = 20;
    hunter.y = 15;
    battle().grid[20][15] = {0, hunterSlot, mover, true, 5};
    Unit& tank = unitAt(watcher, 1);
    battle().grid[tank.x][tank.y].unitSlot = -1;
    tank.y = 12;
    battle().grid[20][12] = {0, 1, watcher, false, 0};
    battle().currentPlayer = watcher;
    updateVisibility();
    ASSERT_FALSE(hunter.visible);
    deliver();

    ASSERT_TRUE(blue.held.contacts.empty());
    EXPECT_TRUE(blue.held.smoke.empty()) << "smoke laid before the army looked is not the army's to know";
    const Battle& vb = blue.viewed.battle();
    EXPECT_EQ(vb.grid[20][15].unitSlot, -1);
    for (int e = 0; e < unitTableSize; ++e)
        EXPECT_TRUE(!vb.units[e].present || e % playerCount == watcher) << "entry " << e;

    auto costToReach = [](Battle& b) {
        BattleScope scope(b);
        b.selectedUnit = 1;
        preparePathWindowFor(1);
        computePathField(20, 17);
        return pathValue(0, 0);
    };
    Battle whole = battle();
    EXPECT_LT(costToReach(blue.viewed.battle()), costToReach(whole)) << "the hidden hunter blocked the planned path";
}

} // namespace
