#pragma once

#include <string>
#include <sys/types.h>

// A private Xvfb server on a display number it picks itself; stopped (by its
// pid) with the object or by stop().
class XServer
{
public:
    XServer(int width, int height);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return m_pid > 0; }
    std::string display() const { return m_display; }
    // Sets the root window's size with xrandr; true when xrandr succeeded.
    bool resize(int width, int height);
    void stop();

private:
    pid_t m_pid = -1;
    std::string m_display;
    bool m_outputSwitchedOff = false;
};
