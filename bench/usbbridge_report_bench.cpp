// Hosts one emulated tablet and measures how fast its interrupt reports
// reach a reader: Java through libUsbBridge, or a plain libusb loop.
// Prints one line: reader, reports, seconds, reports per second, CPU seconds
// of the reader process and its peak resident memory.
#include "isolatedhome.h"
#include "javaharness.h"
#include "usbtestbed.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// User and system CPU seconds of a process, all its threads.
double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses, which may itself contain blanks and
    // parentheses. Starting two characters after the last ')' makes the state, field 3, the first
    // one read.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // Fields 14 and 15 are the user and system time in clock ticks. With 100 ticks per second, 200
    // and 50 of them give 2.5 seconds.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Reads the kernel's high-water mark of resident memory. The process must still be running: after
// its end the line is gone and the result is 0.
long peakKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number follows the 6 characters of the label; atol skips the blanks before it and
        // stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Each report carries its number in the first four bytes, lowest byte first, so that a reader can
// check the order: number 258 starts with 02 01 00 00. The other 60 bytes are filler.
void pushNumberedReports(FakeUsbDevice& device, int count)
{
    for (int i = 0; i < count; ++i) {
        Bytes report(64, 0x5A);
        for (int b = 0; b < 4; ++b)
            report[size_t(b)] = uint8_t(i >> (8 * b));
        device.pushReport(report);
    }
}

void print(const char* reader, int count, double seconds, double cpu, long peak, const std::string& result)
{
    std::printf("%s reports=%d seconds=%.3f per_second=%.0f cpu_seconds=%.3f peak_kb=%ld (%s)\n", reader, count,
                seconds, count / seconds, cpu, peak, result.c_str());
}

int benchJava(FakeUsbDevice& device, int count)
{
    JavaHarness java(std::map<std::string, std::string>{{"DISPLAY", ""}});
    java.call("subscribe");
    const std::string handle = java.call("create");
    if (java.call("connect " + handle + " 001/002-078c-0700-00-00") != "1")
        return 1;
    // Taken after the connection is made, so that starting Java and connecting are not charged to
    // the reports.
    const double cpuBefore = cpuSeconds(java.pid());
    const auto start = Clock::now();
    // The clock is already running, so the time to push the reports is part of the result, here as
    // in the plain loop.
    pushNumberedReports(device, count);
    const std::string result = java.call("readAll " + handle + " " + std::to_string(count) + " 600000", 700000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    print("java+libUsbBridge", count, seconds, cpuSeconds(java.pid()) - cpuBefore, peakKilobytes(java.pid()), result);
    java.call("destroy " + handle);
    java.call("unsubscribe");
    return 0;
}

// Talks to the reader through two pipes: it waits for "ready", pushes the reports, waits for the
// result line, and then closes the reader's input to let it end.
int benchPlainLoop(FakeUsbDevice& device, int count)
{
    int input[2], output[2];
    if (pipe(input) || pipe(output))
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // Without this the reader would hold the write end of its own input open and would not see it
    // end when it is closed here.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string program = USBBRIDGE_PLAIN_READER, argument = std::to_string(count);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        return 1;
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // With this copy closed, fgets below returns null if the reader ends early, instead of waiting
    // forever.
    close(output[1]);
    FILE* fromReader = fdopen(output[0], "r");
    char line[256] = {};
    // The reader prints this line once it has claimed the interface, so its start is not measured.
    if (!std::fgets(line, sizeof line, fromReader))
        return 1;
    const double cpuBefore = cpuSeconds(pid);
    const auto start = Clock::now();
    pushNumberedReports(device, count);
    if (!std::fgets(line, sizeof line, fromReader))
        return 1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::string result = line;
    result.erase(result.find_last_not_of('\n') + 1);
    // The reader is still waiting for the end of its input here, so its CPU time and peak memory
    // can be read from /proc.
    print("plain-libusb-loop", count, seconds, cpuSeconds(pid) - cpuBefore, peakKilobytes(pid), result);
    // Must come before waitpid: the reader ends only when its input does.
    close(input[1]);
    waitpid(pid, nullptr, 0);
    std::fclose(fromReader);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    relaunchUnderUmockdev(argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s java|plain <reports>\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const std::string home = isolateHome();
    int result;
    {
        // The block takes the testbed down before the home directory is removed.
        UsbTestbed testbed;
        // These numbers must agree with the device named in benchJava, "001/002-078c-0700-00-00",
        // and with the IDs the plain reader opens.
        FakeUsbDevice& device = testbed.addDevice(Devices::tablet(0x078C, 0x0700), 1, 2);
        // Any word other than "java" selects the plain loop.
        result = std::string(argv[1]) == "java" ? benchJava(device, count) : benchPlainLoop(device, count);
    }
    removeIsolatedHome(home);
    return result;
}
