#include "battle/state/messageLine.h"

#include <gtest/gtest.h>

using namespace vxm;

namespace {

std::vector<std::string> shown()
{
    expireMessages(); // what the frame does before drawing
    std::vector<std::string> texts;
    for (const Message& m : messages())
        texts.push_back(m.text);
    return texts;
}

TEST(MessageLine, NewestFirstAndGoneAfterEightyTicks)
{
    clearMessages();
    timerTicks = 100;
    postMessage("first");
    timerTicks = 110;
    postMessage("second");
    postMessage(std::string(300, 'x')); // no length limit
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(300, 'x'), "second", "first"}));

    timerTicks = 180; // exactly 80 ticks after the first: still shown
    EXPECT_EQ(shown().size(), 3u);
    timerTicks = 181; // the first frame after that: gone, the rest close up
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(300, 'x'), "second"}));
    timerTicks = 191;
    EXPECT_TRUE(shown().empty());
    clearMessages();
    timerTicks = 0;
}

TEST(MessageLine, NothingExpiresWhileNoFrameIsDrawn)
{
    clearMessages();
    timerTicks = 0;
    postMessage("held");
    timerTicks = 500; // the loop waited for a key: no frame, no expiry
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].expiry, 80);
    EXPECT_TRUE(shown().empty()); // gone in the next frame
    timerTicks = 0;
}

} // namespace
