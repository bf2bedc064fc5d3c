// A battle is a value: a copy is a battle of its own that can be played on
// without touching the first, two battles in one process share nothing,
// and a battle played on another thread comes out as on this one. The
// battles here are net games made as the server makes them, with the
// computer at every seat, so that they play themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>

#include "battle/core/outcome.h"
#include "battle/session/session.h"
#include "battle/state/battleState.h"
#include "net/battleHost.h"
#include "netFixture.h"

namespace vxm::net {
namespace {

using namespace test;

std::string hex(const Digest& d)
{
    std::string s;
    for (uint8_t b : d) {
        s += "0123456789abcdef"[b >> 4];
        s += "0123456789abcdef"[b & 15];
    }
    return s;
}

// The bound battle after each of `turns` turns of the computer's play.
std::vector<std::string> playTurns(int turns)
{
    std::vector<std::string> after;
    for (int t = 0; t < turns && !battleOver(); ++t) {
        for (long i = 0; i < 200000; ++i)
            if (session::stepTick().turnPassed || battleOver())
                break;
        after.push_back(hex(battleDigest()));
    }
    return after;
}

// One tick of the bound battle's play; false once a turn has passed or the
// battle is over.
bool stepWithinTurn() { return !session::stepTick().turnPassed && !battleOver(); }

class BattleValue : public ::testing::Test {
protected:
    Blob makeGame(uint32_t computers = 0b11)
    {
        GameFiles files(dir.path, 2, true);
        auto bytesOf = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return Blob(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        Blob file;
        BattleSummary summary;
        std::string error;
        EXPECT_TRUE(createGameFile("Field.vxt", bytesOf(files.map),
                                   {bytesOf(files.armies[0]), bytesOf(files.armies[1])}, computers, file, summary,
                                   error))
            << error;
        return file;
    }

    // A battle of its own, entered from `file` as its turn begins.
    std::unique_ptr<Battle> enter(const Blob& file, uint32_t seed)
    {
        auto b = std::make_unique<Battle>();
        BattleScope bound(*b);
        session::resetAll();
        std::string error;
        EXPECT_TRUE(session::beginTurnFromFile(file, seed, error)) << error;
        return b;
    }

    static std::string digestOf(Battle& b)
    {
        BattleScope bound(b);
        return hex(battleDigest());
    }

    TempDir dir;
};

TEST_F(BattleValue, ACopyPlayedOnLeavesTheOriginalAsItWas)
{
    const Blob file = makeGame();
    std::unique_ptr<Battle> original = enter(file, 77);
    const std::string before = digestOf(*original);

    auto copy = std::make_unique<Battle>(*original);
    std::vector<std::string> copyPlayed;
    {
        BattleScope bound(*copy);
        copyPlayed = playTurns(4);
    }
    ASSERT_EQ(copyPlayed.size(), 4u);
    EXPECT_NE(copyPlayed.back(), before);
    EXPECT_EQ(digestOf(*original), before) << "the copy's play reached the original";

    // The copy took everything the play depends on (the dice, the
    // computer's memory, the turn record): the original plays the same.
    BattleScope bound(*original);
    EXPECT_EQ(playTurns(4), copyPlayed);
}

TEST_F(BattleValue, TwoBattlesSteppedInTurnEndAsEachAlone)
{
    const Blob file = makeGame();
    constexpr int turns = 6;
    std::vector<std::string> alone[2];
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<Battle> b = enter(file, 100 + i);
        BattleScope bound(*b);
        alone[i] = playTurns(turns);
        ASSERT_FALSE(alone[i].empty());
    }
    ASSERT_NE(alone[0], alone[1]) << "two seeds should make two battles";

    // Tick by tick, each on its own battle.
    std::unique_ptr<Battle> battles[2] = {enter(file, 100), enter(file, 101)};
    std::vector<std::string> together[2];
    bool going[2] = {true, true};
    while (going[0] || going[1]) {
        for (int i = 0; i < 2; ++i) {
            if (!going[i])
                continue;
            BattleScope bound(*battles[i]);
            if (!stepWithinTurn()) {
                together[i].push_back(hex(battleDigest()));
                going[i] = together[i].size() < alone[i].size();
            }
        }
    }
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
}

TEST_F(BattleValue, BattlesOnSeveralThreadsPlayAsOneAfterAnother)
{
    const Blob file = makeGame();
    constexpr int games = 4;
    constexpr int turns = 5;
    std::vector<std::string> oneByOne[games];
    for (int g = 0; g < games; ++g) {
        std::unique_ptr<Battle> b = enter(file, 500 + g);
        BattleScope bound(*b);
        oneByOne[g] = playTurns(turns);
    }

    std::vector<std::string> threaded[games];
    std::vector<std::thread> threads;
    for (int g = 0; g < games; ++g)
        threads.emplace_back([&, g] {
            std::unique_ptr<Battle> b = enter(file, 500 + g);
            BattleScope bound(*b);
            threaded[g] = playTurns(turns);
        });
    for (std::thread& t : threads)
        t.join();
    for (int g = 0; g < games; ++g)
        EXPECT_EQ(threaded[g], oneByOne[g]) << "game " << g;
}

} // namespace
} // namespace vxm::net
