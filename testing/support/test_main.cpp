#include "isolatedenvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

// Every test process gets its own home and an offscreen Qt application, so that
// nothing a test does reaches the real user's files or display.
int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    IsolatedEnvironment environment;
    environment.apply();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
