#include "logcapture.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

LogCapture::LogCapture()
{
    char path[] = "/tmp/usbbridge-log-XXXXXX";
    m_file = mkstemp(path);
    unlink(path);
    std::fflush(stderr);
    m_savedStderr = dup(STDERR_FILENO);
    dup2(m_file, STDERR_FILENO);
    openlog("libUsbBridge", LOG_PID | LOG_PERROR, 0);
}

LogCapture::~LogCapture()
{
    closelog();
    std::fflush(stderr);
    dup2(m_savedStderr, STDERR_FILENO);
    close(m_savedStderr);
    close(m_file);
}

std::string LogCapture::text() const
{
    std::string all;
    char buffer[4096];
    ssize_t count;
    off_t offset = 0;
    while ((count = pread(m_file, buffer, sizeof buffer, offset)) > 0) {
        all.append(buffer, size_t(count));
        offset += count;
    }
    std::istringstream lines(all);
    std::string line, result;
    while (std::getline(lines, line)) {
        const size_t start = line.find("]: ");
        result += (start == std::string::npos ? line : line.substr(start + 3)) + "\n";
    }
    return result;
}

bool LogCapture::contains(const std::string& line) const
{
    return ("\n" + text()).find("\n" + line + "\n") != std::string::npos;
}
