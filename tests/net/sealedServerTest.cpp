// Sealed games through a real server on loopback: the programs send their
// ticks and get only their army's views. A recording program keeps every
// frame it received and decodes them as the battle program would; each view
// is held to the battle the store's turns replay to at that tick, seen
// through a filter written here from the battle alone, so that no frame can
// hold an enemy the army does not see.
#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "battle/simulation/visibility.h"
#include "battle/state/battleState.h"
#include "net/sealed/viewFrame.h"
#include "netFixture.h"
#include "sealed/referenceSight.h"

namespace vxm::net::test {
namespace {

using sealed::ArmyView;
using sealed::Contact;
using sealed::test::withoutIds;

// One seat's program of a sealed game: every view frame it got, decoded one
// on the other as they came, and what else the server told it.
struct Recorder {
    explicit Recorder(const InvitationLink& link) : client(link), army(link.seat) { client.start(); }

    void pump(std::chrono::milliseconds wait = 0ms)
    {
        std::optional<ClientEvent> e = wait.count() ? client.wait(wait) : client.poll();
        for (; e; e = client.poll()) {
            if (e->kind != ClientEvent::Kind::Message) {
                lost.push_back(e->sentence);
                continue;
            }
            if (const Welcome* w = std::get_if<Welcome>(&e->message)) {
                welcomes.push_back(*w);
                turn = w->turnNumber;
                current = w->player;
                held.reset(); // a whole view follows
            } else if (const View* v = std::get_if<View>(&e->message)) {
                take(*v);
            } else if (const TurnStarted* s = std::get_if<TurnStarted>(&e->message)) {
                turn = s->turnNumber;
                current = s->player;
                seeds.push_back(s->seed);
            } else if (const TurnAccepted* a = std::get_if<TurnAccepted>(&e->message)) {
                accepted.push_back(a->turnNumber);
            } else if (const TurnRefused* r = std::get_if<TurnRefused>(&e->message)) {
                refused.push_back(r->reason);
            } else if (std::holds_alternative<Ticks>(e->message)) {
                ++ticksMessages;
            }
        }
    }

    void take(const View& v)
    {
        std::string error;
        std::optional<ArmyView> view = sealed::decodeViewFrame(v.frame.data(), v.frame.size(), held ? &*held : nullptr, error);
        if (!view) {
            faults.push_back(error);
            return;
        }
        frames.push_back(v.frame);
        views.push_back({v.turnNumber, *view});
        held = std::move(view);
    }

    Client client;
    int army;
    int64_t turn = -1;
    int32_t current = -1;
    std::optional<ArmyView> held;
    std::vector<Blob> frames;
    std::vector<std::pair<int64_t, ArmyView>> views;
    std::vector<Welcome> welcomes;
    std::vector<uint32_t> seeds;
    std::vector<int64_t> accepted;
    std::vector<std::string> refused, lost, faults;
    int ticksMessages = 0;
};

bool pumpAll(const std::vector<Recorder*>& all, const std::function<bool()>& done,
             std::chrono::milliseconds limit = 120000ms) // a hang, not a slow machine
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (Recorder* r : all)
            r->pump();
        if (done())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// The enemy units the army may be shown of a turn's battle, without ids.
std::vector<Contact> expectedContacts(Battle& turnBattle, int army)
{
    BattleScope scope(turnBattle);
    return sealed::test::referenceContacts(army);
}

// The other armies' living units on the map.
std::size_t enemiesOnTheMap(const Battle& b, int army)
{
    std::size_t n = 0;
    for (int e = 0; e < unitTableSize; ++e) {
        const Unit& u = b.units[e];
        n += e % playerCount != army && u.present && u.placed && !u.destroyed;
    }
    return n;
}

// What the administrator's store holds of a game: the file as the current
// turn began, and its dice.
struct TurnStart {
    Blob file;
    uint32_t seed = 0;
    int64_t number = 0;
};

TurnStart currentTurn(GameStore& store, const std::string& id)
{
    TurnStart t;
    std::string error;
    EXPECT_TRUE(fromStoredForm(store.currentFile(id), t.file, error)) << error;
    const std::optional<GameRow> row = store.game(id);
    EXPECT_TRUE(row);
    if (row) {
        t.seed = row->turnSeed;
        t.number = row->turnNumber;
    }
    return t;
}

// The turn the computer's hand would play from the store's turn start.
std::vector<TickRun> planTurn(const TurnStart& start)
{
    std::vector<TickRun> planned;
    TurnResult result;
    std::string error;
    EXPECT_TRUE(playComputerTurn(start.file, start.seed, planned, result, error)) << error;
    return planned;
}

class SealedServer : public testing::Test {
protected:
    void SetUp() override { server.start(); }

    // A sealed game of two armies; `computerSeat` the server's, or -1.
    void makeGame(int computerSeat = -1)
    {
        links = createGame(server, files, computerSeat, dir.path, true);
        ASSERT_EQ(links.size(), 2u);
        store = openGameStore(server.database());
        ASSERT_TRUE(store->game(links[0].gameId)->sealed);
        firstTurn = currentTurn(*store, links[0].gameId);
    }

    // The battle of every stored turn at every tick, each army's view checked
    // against it. Views are made one as a turn begins and one a tick, and
    // numbered so, which tells the tick each view shows.
    void expectViewsHeldToTheBattle(const Recorder& r)
    {
        const std::vector<StoredTurn> turns = store->turns(links[0].gameId, 0);
        std::map<uint32_t, std::vector<Contact>> expected; // by view sequence
        std::map<uint32_t, std::vector<sealed::OwnUnit>> own;
        std::map<uint32_t, std::size_t> enemies;
        Blob file = firstTurn.file;
        uint32_t sequence = 0;
        for (const StoredTurn& t : turns) {
            std::vector<TickRun> runs;
            ASSERT_TRUE(decodeTicks(t.ticks.data(), t.ticks.size(), t.tickCount, runs));
            LiveTurn live;
            std::string error;
            ASSERT_TRUE(live.begin(file, t.seed, error)) << error;
            {
                BattleScope scope(live.battle());
                updateVisibility();
            }
            auto note = [&] {
                expected[++sequence] = expectedContacts(live.battle(), r.army);
                enemies[sequence] = enemiesOnTheMap(live.battle(), r.army);
                std::vector<sealed::OwnUnit>& mine = own[sequence];
                BattleScope scope(live.battle());
                for (int slot = 0; slot < slotsPerPlayer; ++slot)
                    if (unitAt(r.army, slot).present)
                        mine.push_back({slot, unitAt(r.army, slot)});
            };
            note();
            for (const TickRun& run : runs)
                for (int32_t i = 0; i < run.count; ++i) {
                    live.step(run.tick);
                    note();
                }
            TurnResult result;
            ASSERT_TRUE(checkTurn(file, t.seed, runs, result, error)) << error;
            file = result.nextFile;
        }
        int checked = 0;
        for (const auto& [turn, view] : r.views) {
            const auto found = expected.find(view.sequence);
            if (found == expected.end())
                continue; // a turn not stored yet
            ASSERT_EQ(withoutIds(view.contacts), found->second)
                << "army " << r.army << ", view " << view.sequence << " of turn " << turn;
            const std::vector<sealed::OwnUnit>& mine = own.at(view.sequence);
            ASSERT_EQ(view.ownUnits.size(), mine.size()) << "view " << view.sequence;
            for (std::size_t i = 0; i < mine.size(); ++i)
                ASSERT_TRUE(view.ownUnits[i].slot == mine[i].slot && sealed::sameUnit(view.ownUnits[i].unit, mine[i].unit))
                    << "army " << r.army << "'s unit in slot " << mine[i].slot << ", view " << view.sequence;
            ++checked;
            const std::size_t seen = std::count_if(view.contacts.begin(), view.contacts.end(),
                                                   [](const Contact& c) { return c.seen && !c.destroyed; });
            sawSome = sawSome || seen > 0;
            hidSome = hidSome || seen < enemies.at(view.sequence);
        }
        EXPECT_GT(checked, 10) << "army " << r.army;
    }

    bool sawSome = false, hidSome = false; // over all the views checked

    TempDir dir;
    ServerProcess server{dir.path / "server", freePort()};
    GameFiles files{dir.path, 2, true}; // open ground: each army sees some of the other and not all
    std::vector<InvitationLink> links;
    std::unique_ptr<GameStore> store;
    TurnStart firstTurn;
};

// Two people play a turn each; the one watching is cut off mid-turn and
// joins again. Neither ever gets the battle, its dice or the other's ticks,
// only views, and every view is the army's sight of the server's battle at
// that tick: no enemy it does not see, every enemy it does.
TEST_F(SealedServer, EachProgramGetsOnlyItsArmysViewOfTheServersBattle)
{
    ASSERT_NO_FATAL_FAILURE(makeGame());
    Recorder north(links[0]), south(links[1]);
    const std::vector<Recorder*> both = {&north, &south};
    ASSERT_TRUE(pumpAll(both, [&] { return north.held && south.held; })) << "no whole view after the join";
    for (Recorder* r : both) {
        ASSERT_EQ(r->welcomes.size(), 1u);
        EXPECT_TRUE(r->welcomes[0].sealed);
        EXPECT_TRUE(r->welcomes[0].file.empty()) << "the battle left the server";
        EXPECT_EQ(r->welcomes[0].seed, 0u) << "the dice left the server";
        EXPECT_EQ(r->held->army, r->army);
        EXPECT_TRUE(r->held->terrain && !r->held->terrain->empty());
    }

    for (Recorder* mover : both) {
        Recorder* watcher = mover == &north ? &south : &north;
        const TurnStart start = currentTurn(*store, links[0].gameId);
        ASSERT_EQ(start.number, mover == &north ? 0 : 1);
        const std::vector<TickRun> planned = planTurn(start);
        const int64_t total = countTicks(planned), half = total / 2;
        ASSERT_GT(total, 4);
        const std::size_t ownBefore = mover->views.size();
        mover->client.sendTicks(start.number, sliceRuns(planned, 0, half));
        // The mover sees its own order take effect: its units move in its
        // views while the turn goes on.
        ASSERT_TRUE(pumpAll(both, [&] {
            for (std::size_t i = ownBefore; i < mover->views.size(); ++i)
                if (mover->views[i].second.ownUnits != mover->views[ownBefore ? ownBefore - 1 : 0].second.ownUnits)
                    return true;
            return false;
        })) << "the mover's orders show in none of its views";

        // Cut mid-turn: the watcher joins again and is given the view as it
        // stands, whole, and the changes go on from it.
        const std::size_t welcomes = watcher->welcomes.size();
        watcher->client.dropLink();
        ASSERT_TRUE(pumpAll(both, [&] { return watcher->welcomes.size() > welcomes && watcher->held; }));
        EXPECT_EQ(watcher->welcomes.back().tickCount, 0) << "another player's ticks left the server";

        mover->client.sendTicks(start.number, sliceRuns(planned, half, total - half));
        ASSERT_TRUE(pumpAll(both, [&] { return north.turn > start.number && south.turn > start.number; }))
            << "the server did not end turn " << start.number;
        ASSERT_TRUE(pumpAll(both, [&] { return !mover->accepted.empty() && mover->accepted.back() == start.number; }));
    }
    for (Recorder* r : both) {
        EXPECT_TRUE(r->faults.empty()) << r->faults.front();
        EXPECT_EQ(r->ticksMessages, 0) << "ticks were relayed in a sealed game";
        for (uint32_t seed : r->seeds)
            EXPECT_EQ(seed, 0u);
        expectViewsHeldToTheBattle(*r);
    }
    EXPECT_TRUE(sawSome) << "no army ever saw an enemy: the test shows nothing";
    EXPECT_TRUE(hidSome) << "no army ever had an enemy out of sight: the test shows nothing";
    EXPECT_EQ(store->turns(links[0].gameId, 0).size(), 2u);
}

// Ticks from a seat whose turn it is not close its link; ticks for a turn
// that is over are refused and harm nothing.
TEST_F(SealedServer, TicksOutOfTurnOrForATurnThatIsOverAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(makeGame());
    Recorder north(links[0]), south(links[1]);
    const std::vector<Recorder*> both = {&north, &south};
    ASSERT_TRUE(pumpAll(both, [&] { return north.held && south.held; }));
    const std::vector<TickRun> planned = planTurn(firstTurn);

    south.client.sendTicks(0, sliceRuns(planned, 0, 3));
    ASSERT_TRUE(pumpAll(both, [&] { return !south.lost.empty(); }));
    EXPECT_NE(south.lost.front().find("Ticks came from a seat whose turn it is not."), std::string::npos)
        << south.lost.front();
    EXPECT_EQ(store->game(links[0].gameId)->turnNumber, 0);

    north.client.sendTicks(0, planned);
    ASSERT_TRUE(pumpAll(both, [&] { return north.turn == 1 && !north.accepted.empty(); }));
    // A program that played on past the turn's end before it heard of it.
    north.client.sendTicks(0, {TickRun{5, planned.back().tick}});
    ASSERT_TRUE(pumpAll(both, [&] { return !north.refused.empty(); }));
    EXPECT_EQ(north.refused.front(), "Turn 0 is over.");
    EXPECT_EQ(store->turns(links[0].gameId, 0).size(), 1u);
    EXPECT_EQ(store->game(links[0].gameId)->turnNumber, 1);
}

// The server's computer plays its seat in a sealed game as it plays any
// other: the people see its turn as they would a person's, through their own
// army's eyes, and their next turn begins after it.
TEST_F(SealedServer, TheComputersTurnIsSeenThroughTheArmysOwnEyes)
{
    ASSERT_NO_FATAL_FAILURE(makeGame(1));
    Recorder north(links[0]);
    ASSERT_TRUE(pumpAll({&north}, [&] { return north.held.has_value(); }));
    north.client.sendTicks(0, planTurn(firstTurn));
    ASSERT_TRUE(pumpAll({&north}, [&] { return north.turn == 2 && north.current == 0; }))
        << "the computer's turn did not pass";
    ASSERT_TRUE(pumpAll({&north}, [&] { return !north.views.empty() && north.views.back().first == 2; }))
        << "no view of the turn after the computer's";
    EXPECT_EQ(north.views.back().second.currentPlayer, 0);
    EXPECT_TRUE(std::any_of(north.views.begin(), north.views.end(), [](const auto& v) { return v.first == 1; }))
        << "nothing of the computer's turn was seen";
    // The next turn is played by the server's own battle as the first was.
    const TurnStart third = currentTurn(*store, links[0].gameId);
    ASSERT_EQ(third.number, 2);
    north.client.sendTicks(2, planTurn(third));
    ASSERT_TRUE(pumpAll({&north}, [&] { return north.turn == 4; }, 180000ms)) << "turns 2 and 3 did not pass";
    EXPECT_TRUE(north.faults.empty()) << north.faults.front();
    expectViewsHeldToTheBattle(north);
}

} // namespace
} // namespace vxm::net::test
