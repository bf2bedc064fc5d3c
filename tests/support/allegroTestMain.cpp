#include <allegro.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Packfiles and exists() need Allegro's system driver, but never a display.
    if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0)
        return 2;
    int result = RUN_ALL_TESTS();
    allegro_exit();
    return result;
}
