/*
 * Starts a JVM with its three standard streams on pipes and talks to it in lines: a command goes
 * to its standard input and one answer line comes back on its standard output. The calling thread
 * reads the answers, while a second thread drains standard error into a string under a mutex,
 * which the log queries search. The constructor waits for the line "ready" before it returns.
 * finish() ends the child before it joins the second thread, because that thread stops only when
 * its pipe gives end of file or an error.
 */
#include "javaharness.h"

#include "testdeadline.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::vector<std::string> currentEnvironment(const std::map<std::string, std::string>& overrides)
{
    // The map holds each name once, so an override replaces the inherited value instead of adding
    // a second entry: DISPLAY=:0 overridden with "" reaches the child as "DISPLAY=".
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : overrides)
        merged[name] = value;
    std::vector<std::string> result;
    for (const auto& [name, value] : merged)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn is done. The null at the end marks where the list stops.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

JavaHarness::JavaHarness(const std::map<std::string, std::string>& environment)
{
    // A JVM that has died must fail the test, not end the test program when
    // it is next written to.
    signal(SIGPIPE, SIG_IGN);
    int input[2], output[2], errors[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 actions below make
    // copies without that flag, on descriptors 0, 1 and 2.
    if (pipe2(input, O_CLOEXEC) || pipe2(output, O_CLOEXEC) || pipe2(errors, O_CLOEXEC))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);

    // No performance data file in the shared /tmp. The virtual machine's own
    // messages (the JNI checks' warnings among them) go to standard error,
    // where the tests look for them, instead of into the answers.
    std::vector<std::string> arguments = {USBBRIDGE_JAVA,
                                          "-Xcheck:jni",
                                          "-XX:-UsePerfData",
                                          "-XX:+DisplayVMOutputToStderr",
                                          "-Djava.library.path=" USBBRIDGE_LIBRARY_DIR,
                                          "-cp",
                                          USBBRIDGE_HARNESS_CLASSPATH,
                                          "usbbridgetest.Harness"};
    std::vector<std::string> variables = currentEnvironment(environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(variables);
    const int result = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends: as long as it held a write end itself, reading would
    // not reach end of file after the JVM exits.
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    m_toJava = input[1];
    m_fromJava = output[0];
    m_errorsFromJava = errors[0];
    if (result != 0)
        throw std::runtime_error(std::string("posix_spawnp: ") + std::strerror(result));
    m_errorReader = std::thread(&JavaHarness::collectStandardError, this);
    if (readLine(60000) != "ready") {
        // End the child and the reader first: a thread left running would
        // end the whole test program instead of failing this test.
        kill(m_pid, SIGKILL);
        finish();
        // finish() has joined the reader, so the message holds all that was read from standard
        // error.
        throw std::runtime_error("the Java harness did not start:\n" + standardError());
    }
}

JavaHarness::~JavaHarness()
{
    finish();
}

void JavaHarness::collectStandardError()
{
    char buffer[4096];
    ssize_t count;
    // read() blocks outside the lock, so the log queries can run while the JVM is silent.
    while ((count = read(m_errorsFromJava, buffer, sizeof buffer)) > 0) {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_errors.append(buffer, size_t(count));
    }
}

// Bytes after the newline stay in m_pendingOutput for the next call: "ready\nok" gives "ready" and
// keeps "ok" until its own newline arrives. A time-out, end of file and an empty line all come
// back as "".
std::string JavaHarness::readLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + testDeadline(std::chrono::milliseconds(timeoutMs));
    for (;;) {
        const size_t end = m_pendingOutput.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pendingOutput.substr(0, end);
            m_pendingOutput.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return "";
        pollfd p{m_fromJava, POLLIN, 0};
        // A poll that timed out or was interrupted goes round again, where the time left decides
        // whether to give up.
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = read(m_fromJava, buffer, sizeof buffer);
        if (count <= 0)
            return "";
        m_pendingOutput.append(buffer, size_t(count));
    }
}

std::string JavaHarness::call(const std::string& command, int timeoutMs)
{
    const std::string line = command + "\n";
    // With SIGPIPE ignored, writing to a JVM that has died returns -1 and so gives "".
    if (write(m_toJava, line.data(), line.size()) != ssize_t(line.size()))
        return "";
    return readLine(timeoutMs);
}

// Sets m_pid to -1 at the end, so the destructor may follow an explicit finish(); the later call
// returns -1 at once.
int JavaHarness::finish()
{
    if (m_pid < 0)
        return -1;
    call("exit", 20000);
    close(m_toJava);
    int status = 0;
    pid_t done = 0;
    // waitpid gives 0 while the child runs, so its pid and an error both end the wait.
    waitUntilDeadline([&] { return (done = waitpid(m_pid, &status, WNOHANG)) != 0; },
                      testDeadline(std::chrono::seconds(20)));
    if (done == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        status = -1;
    }
    m_pid = -1;
    // The reader still uses m_errorsFromJava, so the join comes before that descriptor is closed.
    m_errorReader.join();
    close(m_fromJava);
    close(m_errorsFromJava);
    return status == -1 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

std::string JavaHarness::standardError() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_errors;
}

std::string JavaHarness::logLines() const
{
    std::istringstream lines(standardError());
    std::string line, result;
    while (std::getline(lines, line)) {
        if (line.rfind("libUsbBridge[", 0) != 0)
            continue;
        const size_t start = line.find("]: ");
        result += line.substr(start + 3) + "\n";
    }
    return result;
}

size_t JavaHarness::countLogged(const std::string& line) const
{
    // The newline in front lets the first line match like the others, and the two around the
    // needle allow whole lines only. Searching on from at + 1 lets neighbours share a newline:
    // "\na\na\n" counts "a" twice.
    const std::string all = "\n" + logLines();
    const std::string needle = "\n" + line + "\n";
    size_t count = 0;
    for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
        ++count;
    return count;
}

bool JavaHarness::logged(const std::string& line) const
{
    return countLogged(line) > 0;
}

std::string JavaHarness::logSince(size_t offset, size_t atLeast, int timeoutMs) const
{
    // The wait is for a total size: offset 100 and atLeast 20 need 120 bytes. A time-out is not
    // reported; the caller gets what has arrived by then.
    waitUntilDeadline([&] { return logLines().size() >= offset + atLeast; },
                      testDeadline(std::chrono::milliseconds(timeoutMs)));
    const std::string all = logLines();
    return all.size() > offset ? all.substr(offset) : "";
}

bool JavaHarness::waitForLog(const std::string& line, size_t count, int timeoutMs) const
{
    return waitUntilDeadline([&] { return countLogged(line) >= count; },
                             testDeadline(std::chrono::milliseconds(timeoutMs)));
}

std::string jniComplaints(const std::string& standardError)
{
    std::istringstream lines(standardError);
    std::string line, complaints;
    int following = 0;
    while (std::getline(lines, line)) {
        for (const char* sign : {"WARNING", "FATAL ERROR", "Exception", "exception pending"}) {
            if (line.find(sign) != std::string::npos)
                following = 3;
        }
        if (following > 0) {
            complaints += line + "\n";
            --following;
        }
    }
    return complaints;
}
