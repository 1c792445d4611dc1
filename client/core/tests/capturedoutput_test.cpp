// The spawn-and-read runner against real programs.
#include "service/capturedoutput.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using Vellora::runCapturingOutput;

namespace {

const QProcessEnvironment kSystemEnvironment = QProcessEnvironment::systemEnvironment();

// Runs script through sh -c, so a test can choose its output, exit status and timing in one line.
std::optional<QByteArray> runShell(const char* script)
{
    return runCapturingOutput(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(script)},
                              kSystemEnvironment);
}

// Every child was waited for: none is left as a zombie.
void expectNoChildLeft()
{
    // With WNOHANG, waitpid gives 0 for a child still running and a process id for a zombie; only
    // having no child at all gives -1 with ECHILD.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// printf reuses its format for each remaining argument, so two arguments come back as two pieces,
// each ending in a bar. A shell in between would have expanded $HOME and the backquotes.
TEST(RunCapturingOutput, ArgumentsReachTheProgramAsGivenWithNoShell)
{
    // A bare name, found through the search path.
    const auto output = runCapturingOutput(
        QStringLiteral("printf"), {QStringLiteral("%s|"), QStringLiteral("a  b"), QStringLiteral("$HOME;* `x`")},
        kSystemEnvironment);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, QByteArray("a  b|$HOME;* `x`|"));
    expectNoChildLeft();
}

TEST(RunCapturingOutput, ChildGetsExactlyTheGivenEnvironment)
{
    // env prints one line per variable, so comparing the whole output also catches any variable
    // that leaked in from the test's own environment.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ONLY_THIS"), QStringLiteral("value with = and blanks"));
    const auto output = runCapturingOutput(QStringLiteral("/usr/bin/env"), {}, environment);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, QByteArray("ONLY_THIS=value with = and blanks\n"));
}

TEST(RunCapturingOutput, OutputLargerThanAPipeBufferArrivesWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray contents;
    // 4 << 20 is 4194304 bytes, far above a Linux pipe's usual 64 KiB, so cat blocks until its
    // output is drained; a runner that waited for the exit before reading would hang. The counting
    // numbers make a lost or swapped block show up.
    for (int i = 0; contents.size() < (4 << 20); ++i)
        contents += QByteArray::number(i) + '\n';
    QFile file(dir.filePath(QStringLiteral("big")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(contents), contents.size());
    file.close();

    const auto output = runCapturingOutput(QStringLiteral("/bin/cat"), {file.fileName()}, kSystemEnvironment);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), contents.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(*output == contents);
}

TEST(RunCapturingOutput, StandardInputIsNotInherited)
{
    // The client's own standard input holds bytes that cat would copy.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Nine bytes fit in the pipe's buffer, so this does not block although nobody reads yet. With
    // the write end closed next, a cat that did inherit the pipe would copy them and end, failing
    // the test instead of hanging it.
    ASSERT_EQ(::write(pipeEnds[1], "inherited", 9), 9);
    ::close(pipeEnds[1]);
    // Kept so that the real input can be put back straight after the run, before the assertions
    // that may leave the test early.
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(::dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);
    ::close(pipeEnds[0]);

    const auto output = runCapturingOutput(QStringLiteral("/bin/cat"), {}, kSystemEnvironment);

    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, QByteArray());
}

TEST(RunCapturingOutput, StandardErrorIsNeitherCapturedNorInherited)
{
    // The client's own standard error is a file here, to see what reaches it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile ours(dir.filePath(QStringLiteral("stderr")));
    ASSERT_TRUE(ours.open(QIODevice::ReadWrite));
    const int savedError = ::dup(STDERR_FILENO);
    ASSERT_GE(savedError, 0);
    ASSERT_EQ(::dup2(ours.handle(), STDERR_FILENO), STDERR_FILENO);

    const auto output = runShell("echo out; echo err >&2");

    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, QByteArray("out\n"));
    // Reopened to read from the start of the file, whatever position the shared descriptor was
    // left at.
    ours.close();
    ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
    EXPECT_EQ(ours.readAll(), QByteArray());
}

// A signal mask bit or an ignored SIGPIPE is inherited through exec and would
// change how uname behaves; "SigBlk:\t<hex>" and "SigIgn:\t<hex>" of its status.
quint64 signalSet(const QByteArray& status, const QByteArray& name)
{
    for (const QByteArray& line : status.split('\n')) {
        // The colon is part of the match, so a longer field name with the same beginning is not
        // taken.
        if (line.startsWith(name + ":"))
            return line.mid(name.size() + 1).trimmed().toULongLong(nullptr, 16);
    }
    ADD_FAILURE() << "no " << name.constData() << " in " << status.constData();
    // All bits set, so the callers' comparisons with zero fail too when the field is missing.
    return ~quint64(0);
}

TEST(RunCapturingOutput, TheProgramStartsWithNoBlockedSignalsAndTheDefaultSigpipe)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t previousMask;
    // Blocks SIGUSR1 and, below, ignores SIGPIPE in the test process itself, to give the child
    // something it could wrongly inherit.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe
    {
    };
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previousPipe), 0);

    // cat reads its own status entry, so the sets shown are those it has after exec, with no shell
    // between that might alter them.
    const auto status =
        runCapturingOutput(QStringLiteral("/bin/cat"), {QStringLiteral("/proc/self/status")}, kSystemEnvironment);

    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ASSERT_TRUE(status);
    EXPECT_EQ(signalSet(*status, "SigBlk"), 0u);
    // Signal n is bit n - 1: SIGPIPE is 13 on Linux, so the mask is 1 << 12, or 0x1000. Other
    // ignored signals are left out of the check.
    EXPECT_EQ(signalSet(*status, "SigIgn") & (quint64(1) << (SIGPIPE - 1)), 0u);
}

TEST(RunCapturingOutput, NonZeroExitIsAFailureEvenWithOutput)
{
    // The output before the exit is thrown away: a caller gets no value, not "partial".
    EXPECT_FALSE(runShell("printf partial; exit 3"));
    expectNoChildLeft();
}

TEST(RunCapturingOutput, DeathBySignalIsAFailure)
{
    // $$ is the shell's own process id, and KILL cannot be caught, so the child ends by signal
    // with no exit code to look at.
    EXPECT_FALSE(runShell("printf partial; kill -KILL $$"));
    expectNoChildLeft();
}

TEST(RunCapturingOutput, ProgramThatCannotStartIsAFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile notExecutable(dir.filePath(QStringLiteral("script")));
    // QFile creates the file without execute permission, which makes it the third way to fail,
    // after a missing path and a name not on the search path.
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.write("#!/bin/sh\necho ran\n");
    notExecutable.close();

    EXPECT_FALSE(runCapturingOutput(dir.filePath(QStringLiteral("missing")), {}, kSystemEnvironment));
    EXPECT_FALSE(runCapturingOutput(QStringLiteral("ve-no-such-program-on-the-path"), {}, kSystemEnvironment));
    EXPECT_FALSE(runCapturingOutput(notExecutable.fileName(), {}, kSystemEnvironment));
    expectNoChildLeft();
}

// Does nothing, but has to be there: an ignored SIGALRM would interrupt no call, and the default
// action would end the process.
void ignoreAlarm(int) {}

// A timer interrupts the client's read and wait again and again, as any signal
// the client handles without SA_RESTART would.
TEST(RunCapturingOutput, InterruptedReadsAndWaitsAreResumed)
{
    struct sigaction alarm
    {
    };
    // The flags stay zero, without SA_RESTART, so an interrupted blocking call returns EINTR
    // instead of resuming by itself.
    alarm.sa_handler = ignoreAlarm;
    struct sigaction previous
    {
    };
    ASSERT_EQ(::sigaction(SIGALRM, &alarm, &previous), 0);
    // First after 2 ms, then every 2 ms: roughly 200 signals over the script's 0.4 seconds.
    const itimerval every2ms = {{0, 2000}, {0, 2000}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every2ms, nullptr), 0);

    // The first sleep holds the runner in its read. Closing the shell's standard output then ends
    // the stream while the shell lives on, so the second sleep holds the runner in its wait.
    const auto output = runShell("sleep 0.2; printf late; exec 1>&-; sleep 0.2");

    // A zero time disarms the timer. This comes before the old action is restored, as a late
    // SIGALRM under the default action would kill the test.
    const itimerval stopped = {};
    ::setitimer(ITIMER_REAL, &stopped, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, QByteArray("late"));
    expectNoChildLeft();
}

}  // namespace
