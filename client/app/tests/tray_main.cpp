// The tray's tests run in this process on a private X server with a system
// tray host, where the icon, its menu and its balloon are real windows.
#include "isolatedenvironment.h"
#include "testdeadline.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    IsolatedEnvironment environment;
    environment.apply();
    XvfbServer display;
    if (!display.startTray()) {
        std::fprintf(stderr, "cannot start the tray host\n");
        return 1;
    }
    qputenv("DISPLAY", display.display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Without a session bus Qt speaks the X tray protocol that the host offers.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication application(argc, argv);
    // startTray() starts the host again should it have ended before it took the tray.
    if (!QTest::qWaitFor([&display] { return display.startTray() && QSystemTrayIcon::isSystemTrayAvailable(); },
                         testDeadlineMs())) {
        std::fprintf(stderr, "no system tray on %s\n", display.display().c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
