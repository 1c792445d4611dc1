/*
 * Creates a uniquely named directory with mkdtemp and repoints the process's home, configuration,
 * temporary and runtime variables at it; an empty string reports failure and turns the later
 * removal into a no-op.
 */
#include "isolatedhome.h"

#include <cstdlib>
#include <filesystem>

std::string isolateHome()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/usbbridge-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return "";
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "TMPDIR", "XDG_RUNTIME_DIR"})
        setenv(name, pattern.c_str(), 1);
    return pattern;
}

void removeIsolatedHome(const std::string& directory)
{
    std::error_code ignored;
    if (!directory.empty())
        std::filesystem::remove_all(directory, ignored);
}
