// The windows' tests run in this process on a private X server, with their
// own home and a working directory of their own.
#include "xvfbserver.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);

    char root[] = "/tmp/setupgauge-view-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    const std::string base(root);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "TMPDIR", "XDG_RUNTIME_DIR"})
        setenv(name, base.c_str(), 1);
    if (chdir(root) != 0)
        return 1;

    XvfbServer server;
    setenv("DISPLAY", server.display().c_str(), 1);
    gtk_init(&argc, &argv);
    const int result = RUN_ALL_TESTS();

    std::error_code error;
    std::filesystem::remove_all(base, error);
    return result;
}
