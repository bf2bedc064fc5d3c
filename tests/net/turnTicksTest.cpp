// The server's running encoding of a turn's ticks must stay byte for byte
// what encoding the whole turn at once gives, whenever it is asked: ticks
// that merge into the last run, runs that differ in every field or in none,
// and a turn begun again.
#include <gtest/gtest.h>

#include <random>

#include "net/battleHost.h"
#include "net/turnTicks.h"

namespace vxm::net {
namespace {

InputSnapshot tickOf(std::mt19937& random, int variety)
{
    InputSnapshot t;
    const int kind = static_cast<int>(random() % static_cast<unsigned>(variety));
    t.mouseX = 100 + kind * 7;
    t.cursorX = kind % 5;
    t.cursorY = -kind;
    t.leftButton = kind % 3 == 0;
    t.digits[static_cast<std::size_t>(kind % 10)] = kind > 4;
    t.mickeyX = kind == 1 ? -3000000 : 0; // a step that needs every varint byte
    return t;
}

TEST(TurnTicks, EncodingKeptUpEqualsTheWholeTurnEncodedAtOnce)
{
    struct Case {
        const char* name;
        int variety;   // 1: every tick equal, one run growing
        int chunk;     // ticks a message
        int askEvery;  // messages between two encodings asked for
    };
    const Case cases[] = {
        {"one run that only grows", 1, 3, 1},
        {"mostly merging neighbours", 2, 1, 1},
        {"every tick its own run", 1000, 1, 2},
        {"long messages, rarely asked", 4, 37, 9},
    };
    for (const Case& c : cases) {
        std::mt19937 random(7);
        TurnTicks held;
        std::vector<TickRun> all;
        EXPECT_TRUE(held.encoded().empty()) << c.name;
        for (int message = 0; message < 120; ++message) {
            std::vector<TickRun> more;
            for (int i = 0; i < c.chunk; ++i)
                more.push_back({1 + static_cast<int32_t>(random() % 3), tickOf(random, c.variety)});
            held.append(more);
            appendRuns(all, more);
            if (message % c.askEvery == 0 || message == 119) {
                ASSERT_EQ(held.encoded(), encodeTicks(all)) << c.name << ", message " << message;
            }
        }
        EXPECT_EQ(held.count(), countTicks(all)) << c.name;

        // Bytes handed out stay as they were while the turn grows on.
        const EncodedTicks before = held.encodedParts();
        const std::vector<uint8_t> beforeWhole = before.whole();
        const std::vector<TickRun> more = {{1, tickOf(random, 1000)}, {2, tickOf(random, 1000)}, {1, tickOf(random, 1000)}};
        held.append(more);
        appendRuns(all, more);
        EXPECT_EQ(held.encoded(), encodeTicks(all)) << c.name;
        EXPECT_EQ(before.whole(), beforeWhole) << c.name;
        std::vector<TickRun> back;
        ASSERT_TRUE(decodeTicks(held.encoded().data(), held.encoded().size(), held.count(), back)) << c.name;
        EXPECT_EQ(countTicks(back), held.count()) << c.name;

        // A turn begun again (refused, or read back from the store) keeps
        // nothing of the old encoding.
        std::vector<TickRun> fresh = {{2, tickOf(random, c.variety)}, {1, tickOf(random, 1000)}};
        held.assign(fresh, countTicks(fresh));
        EXPECT_EQ(held.encoded(), encodeTicks(fresh)) << c.name;
        held.clear();
        EXPECT_TRUE(held.encoded().empty()) << c.name;
        EXPECT_EQ(held.count(), 0) << c.name;
    }
}

} // namespace
} // namespace vxm::net
