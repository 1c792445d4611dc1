#pragma once

#include <sys/types.h>

#include <string>

// A private Xvfb server for one test process: it picks a free display number
// itself (-displayfd) and is stopped by its process id with the object or by
// stop().
class XvfbServer
{
public:
    // Throws std::runtime_error when the server does not come up.
    explicit XvfbServer(int width = 1280, int height = 1024);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The value for DISPLAY, such as ":3".
    const std::string& display() const { return m_display; }
    // Sets the root window's size with xrandr; true when xrandr succeeded.
    bool resize(int width, int height);
    // Starts a system tray (trayer, a strip at the top right) on the display
    // unless one runs; it stops with the server. False when it cannot start.
    bool startTray();
    void stop();

private:
    pid_t m_pid = -1;
    pid_t m_trayPid = -1;
    std::string m_display;
    bool m_outputSwitchedOff = false;
};
