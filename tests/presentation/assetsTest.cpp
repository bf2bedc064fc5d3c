// The path colour file: three lines, red, green and blue.
#include <gtest/gtest.h>

#include <string>

#include "battle/presentation/assets.h"

namespace vxm {
namespace {

TEST(AssetsTest, PathColourFromThreeLines)
{
    struct Case {
        const char* what;
        std::string text;
        float r, g, b;
    };
    const PathColour fallback;
    const Case cases[] = {
        {"orange", "1\n0.5\n0\n", 1.0f, 0.5f, 0.0f},
        {"carriage returns, no last line end", "0.25\r\n0.5\r\n0.75", 0.25f, 0.5f, 0.75f},
        {"out of range kept within 0..1", "2\n-1\n0.5\n", 1.0f, 0.0f, 0.5f},
        {"words keep the defaults", "red\n\nnan\n", fallback.red, fallback.green, fallback.blue},
        {"only one line", "0.1", 0.1f, fallback.green, fallback.blue},
        {"empty file", "", fallback.red, fallback.green, fallback.blue},
        // 63 characters of a line are read: a number after them is cut off.
        {"overlong line", std::string(63, ' ') + "0.3\n0.2\n0.1\n", fallback.red, 0.2f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PathColour p = parsePathColour(c.text);
        EXPECT_FLOAT_EQ(p.red, c.r);
        EXPECT_FLOAT_EQ(p.green, c.g);
        EXPECT_FLOAT_EQ(p.blue, c.b);
    }
}

} // namespace
} // namespace vxm
