// Main of the tests that emulate USB devices: they run under umockdev's
// preload library, in an isolated home.
#include "isolatedhome.h"
#include "usbtestbed.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("TSAN_OPTIONS", "suppressions=" USBBRIDGE_TSAN_SUPPRESSIONS, 0);
    relaunchUnderUmockdev(argv);
    const std::string home = isolateHome();
    if (home.empty())
        return 1;
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    removeIsolatedHome(home);
    return result;
}
