#pragma once

#include <sys/types.h>

#include <string>

// A private X server for one test process: Xvfb picks a free display number
// (-displayfd) and is stopped by its process id when this object goes away.
class XvfbDisplay
{
public:
    XvfbDisplay();  // throws std::runtime_error when the server does not come up
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // The value for DISPLAY, such as ":3".
    const std::string& name() const { return m_name; }

private:
    void stop();

    pid_t m_server = -1;
    std::string m_name;
};
