/*
 * Redirects the process's standard error into a temporary file and picks the library's lines out
 * of it, which syslog copies there because of LOG_PERROR. The destructor restores the old standard
 * error first and then replays the lines that are not the library's, so the file must stay open
 * until the end.
 */
#include "logcapture.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

LogCapture::LogCapture()
{
    const char* directory = std::getenv("TMPDIR");
    std::string path = std::string(directory && *directory ? directory : "/tmp") + "/usbbridge-log-XXXXXX";
    m_file = mkstemp(path.data());
    // The open descriptor keeps the file usable, and without a name nothing remains on disk
    // afterwards.
    unlink(path.c_str());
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
    // Whatever else went to standard error meanwhile (a sanitizer's report)
    // goes where it was meant to.
    std::istringstream lines(allWritten());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("libUsbBridge[", 0) != 0)
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    close(m_file);
}

std::string LogCapture::allWritten() const
{
    std::string all;
    char buffer[4096];
    ssize_t count;
    off_t offset = 0;
    // Descriptor 2 shares its file offset with m_file through dup2; pread leaves that offset
    // alone, so reading does not move the place where the next log line goes.
    while ((count = pread(m_file, buffer, sizeof buffer, offset)) > 0) {
        all.append(buffer, size_t(count));
        offset += count;
    }
    return all;
}

std::string LogCapture::text() const
{
    std::istringstream lines(allWritten());
    std::string line, result;
    while (std::getline(lines, line)) {
        if (line.rfind("libUsbBridge[", 0) == 0)
            result += line.substr(line.find("]: ") + 3) + "\n";
    }
    return result;
}

bool LogCapture::contains(const std::string& line) const
{
    return ("\n" + text()).find("\n" + line + "\n") != std::string::npos;
}
