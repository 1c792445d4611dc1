// Main of the tests that emulate USB devices: they run under umockdev's
// preload library, in an isolated home.
#include "usbtestbed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    setenv("TSAN_OPTIONS", "suppressions=" USBBRIDGE_TSAN_SUPPRESSIONS, 0);
    relaunchUnderUmockdev(argv);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/usbbridge-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return 1;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "TMPDIR", "XDG_RUNTIME_DIR"})
        setenv(name, pattern.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::system(("rm -rf '" + pattern + "'").c_str());
    return result;
}
