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
    setMessageClock(100);
    postMessage("first");
    setMessageClock(110);
    postMessage("second");
    postMessage(std::string(300, 'x')); // no length limit
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(300, 'x'), "second", "first"}));

    setMessageClock(180); // exactly 80 ticks after the first: still shown
    EXPECT_EQ(shown().size(), 3u);
    setMessageClock(181); // the first frame after that: gone, the rest close up
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(300, 'x'), "second"}));
    setMessageClock(191);
    EXPECT_TRUE(shown().empty());
    clearMessages();
    setMessageClock(0);
}

TEST(MessageLine, NothingExpiresWhileNoFrameIsDrawn)
{
    clearMessages();
    setMessageClock(0);
    postMessage("held");
    setMessageClock(500); // no frame was drawn meanwhile: no expiry
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].expiry, 80);
    EXPECT_TRUE(shown().empty()); // gone in the next frame
    setMessageClock(0);
}

} // namespace
