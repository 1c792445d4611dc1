#pragma once

#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// The Java harness (usbbridgetest.Harness) in a JVM of its own, run with
// -Xcheck:jni, loading the built library. It inherits this process's
// environment (umockdev's preload and testbed, DISPLAY) plus `environment`.
class JavaHarness
{
public:
    explicit JavaHarness(const std::map<std::string, std::string>& environment = {});
    ~JavaHarness();
    JavaHarness(const JavaHarness&) = delete;
    JavaHarness& operator=(const JavaHarness&) = delete;

    // Sends one command and returns its answer line ("" when none came in
    // `timeoutMs`). Every time-out here is stretched as testDeadline() is.
    std::string call(const std::string& command, int timeoutMs = 60000);
    // Ends the harness and returns the JVM's exit status (-1: killed).
    int finish();

    pid_t pid() const { return m_pid; }

    // Everything the JVM wrote to standard error: the library's log copy and
    // the JVM's own warnings.
    std::string standardError() const;
    // Log lines of the library, without the "libUsbBridge[pid]: " in front.
    std::string logLines() const;
    bool logged(const std::string& line) const;
    size_t countLogged(const std::string& line) const;

    // The log lines after the first `offset` bytes of logLines(), once at
    // least `atLeast` bytes arrived (standard error trails the answers).
    std::string logSince(size_t offset, size_t atLeast, int timeoutMs = 10000) const;

    // Waits until `line` was logged `count` times in all.
    bool waitForLog(const std::string& line, size_t count = 1, int timeoutMs = 60000) const;

private:
    std::string readLine(int timeoutMs);
    void collectStandardError();

    pid_t m_pid = -1;
    int m_toJava = -1;
    int m_fromJava = -1;
    int m_errorsFromJava = -1;
    std::string m_pendingOutput;
    mutable std::mutex m_errorMutex;
    std::string m_errors;
    std::thread m_errorReader;
};

// The lines of the virtual machine's output that report a JNI warning, a
// fatal error or an exception, each with the two lines after it (where the
// Java frames are); empty when there are none.
std::string jniComplaints(const std::string& standardError);
