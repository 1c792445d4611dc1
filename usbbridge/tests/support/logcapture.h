#pragma once

#include <string>

// Catches what the library logs in this process: the log is opened with a
// copy to standard error, and standard error goes to a file while the
// object lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far, without the "ident[pid]: " in front.
    std::string text() const;
    bool contains(const std::string& line) const;

private:
    std::string allWritten() const;

    int m_savedStderr;
    int m_file;
};
