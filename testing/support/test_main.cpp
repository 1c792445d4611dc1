#include "isolatedenvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <sched.h>

// Every test process gets its own home and an offscreen Qt application, so that
// nothing a test does reaches the real user's files or display.
int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    // Qt keys its System V memory by file inodes, which may meet across test
    // processes: where root may, each process gets System V IPC of its own.
    ::unshare(CLONE_NEWIPC);
    IsolatedEnvironment environment;
    environment.apply();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
