// The main of every test program made by velmora_add_tests: time zone and locale are pinned here,
// before any test runs, so no result depends on the machine (CTest's per-test environment cannot
// carry more than one variable through test discovery). Programs the tests start inherit them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // Qt programs under test never need a display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
