// Screenshot names: the first free "shot<n>.bmp" in the working directory.
#include <gtest/gtest.h>

#include "battle/presentation/frame.h"
#include "support/tempDir.h"

namespace vxm {
namespace {

TEST(FrameTest, ScreenshotsTakeTheFirstFreeNumber)
{
    test::TempDir dir(true);
    EXPECT_EQ(nextScreenshotName(), "shot1.bmp");
    dir.write("shot1.bmp", {1});
    EXPECT_EQ(nextScreenshotName(), "shot2.bmp");
    dir.write("shot3.bmp", {1});
    EXPECT_EQ(nextScreenshotName(), "shot2.bmp"); // a gap is filled first
    dir.write("shot2.bmp", {1});
    EXPECT_EQ(nextScreenshotName(), "shot4.bmp");
}

} // namespace
} // namespace vxm
