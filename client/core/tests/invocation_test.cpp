// How the runner builds what it starts, and how it reads "id -u".
#include "install/invocation.h"
#include "install/wincommander.h"

#include "casename.h"

#include <gtest/gtest.h>

using Vellora::Invocation;

namespace {

// One row: an invocation already built by the function under test, and the program and arguments
// it must hold.
struct InvocationCase
{
    const char* name;
    // Filled when the table is built, before a test runs; the test body merely compares.
    Invocation built;
    QString program;
    QStringList arguments;
};

void PrintTo(const InvocationCase& c, std::ostream* os)
{
    *os << c.name;
}

class Invocations : public testing::TestWithParam<InvocationCase>
{
};

// Nothing is started here. Arguments are compared as a list, so one argument with a blank differs
// from two without.
TEST_P(Invocations, ProgramAndArguments)
{
    EXPECT_EQ(GetParam().built.program, GetParam().program);
    EXPECT_EQ(GetParam().built.arguments, GetParam().arguments);
}

// The full paths are what tells the builders which elevation program they have: the same call with
// another path gives another argument form.
const QString kGksudo = QStringLiteral("/usr/bin/gksudo");
const QString kKdesudo = QStringLiteral("/usr/bin/kdesudo");
const QString kPkexec = QStringLiteral("/usr/bin/pkexec");
// Brackets and blanks in the client's path are its own, not placeholders.
const QString kClient = QStringLiteral("/opt/my client [x]/veclient");
// Source and destination of a copy; the blank in the first must not split it.
const QStringList kPaths{"/tmp/a b", "/opt/c"};

// Empty arguments are dropped, others keep their order and blanks: "a", "", "b c" becomes "a", "b
// c". With an elevation program the command moves to the front of the arguments, and an empty
// command is dropped there like an empty argument. For copies, gksudo and kdesudo take the client
// and -copy as one argument after a text for the user, pkexec takes them as two and no text, and
// without an elevation program the client is itself the program.
INSTANTIATE_TEST_SUITE_P(
    Table, Invocations,
    testing::Values(
        InvocationCase{"direct",
                       Vellora::installInvocation(QString(), "/p/setup sh", {"a", "", "b c"}),
                       "/p/setup sh",
                       {"a", "b c"}},
        InvocationCase{"direct without arguments", Vellora::installInvocation(QString(), "/p/x", {}), "/p/x", {}},
        InvocationCase{
            "elevated", Vellora::installInvocation(kPkexec, "/p/setup sh", {"a", ""}), kPkexec, {"/p/setup sh", "a"}},
        InvocationCase{
            "elevated with empty command", Vellora::installInvocation(kGksudo, "", {"a", "b"}), kGksudo, {"a", "b"}},
        InvocationCase{"copy under gksudo",
                       Vellora::copyInvocation(kGksudo, "Pen Driver", kClient, kPaths),
                       kGksudo,
                       {"--description", "Pen Driver", kClient + " -copy", "/tmp/a b", "/opt/c"}},
        InvocationCase{"copy under kdesudo",
                       Vellora::copyInvocation(kKdesudo, "Pen Driver", kClient, kPaths),
                       kKdesudo,
                       {"--comment", "Pen Driver needs administrative privileges. Please enter your password.",
                        kClient + " -copy", "/tmp/a b", "/opt/c"}},
        InvocationCase{"copy under pkexec",
                       Vellora::copyInvocation(kPkexec, "Pen Driver", kClient, kPaths),
                       kPkexec,
                       {kClient, "-copy", "/tmp/a b", "/opt/c"}},
        InvocationCase{"copy without elevation program",
                       Vellora::copyInvocation(QString(), "N", kClient, kPaths),
                       kClient,
                       {"-copy", "/tmp/a b", "/opt/c"}},
        InvocationCase{"copy drops empty paths",
                       Vellora::copyInvocation(kPkexec, "N", kClient, {"", "/a", "", "/b"}),
                       kPkexec,
                       {kClient, "-copy", "/a", "/b"}}),
    CaseNameOf());

// The first fields are how a run of "id -u" ended and what it printed; root is the verdict
// expected from them.
struct IdCase
{
    const char* name;
    bool finished;
    QProcess::ExitStatus status;
    int exitCode;
    // Raw bytes, so that a case can hold a zero byte.
    QByteArray output;
    bool root;
};

void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << c.name;
}

class IdOutput : public testing::TestWithParam<IdCase>
{
};

TEST_P(IdOutput, ShowsRootUser)
{
    const IdCase& c = GetParam();
    // The function gets the end of the process as plain values, so no process is needed to test
    // it.
    EXPECT_EQ(Vellora::WinCommander::showsRootUser(c.finished, c.status, c.exitCode, c.output), c.root);
}

// Root is accepted when the process finished, exited normally with code 0 and printed a zero; the
// last three rows break one of these conditions each while the output still says "0". Blanks
// around the number are allowed, but "-0" is refused although its value is zero. The row with the
// zero byte passes its length 4, since a plain literal would end at that byte, and what follows it
// is ignored.
INSTANTIATE_TEST_SUITE_P(Table, IdOutput,
                         testing::Values(IdCase{"root", true, QProcess::NormalExit, 0, "0\n", true},
                                         IdCase{"root without line feed", true, QProcess::NormalExit, 0, "0", true},
                                         IdCase{"blanks around", true, QProcess::NormalExit, 0, " 0 \r\n", true},
                                         IdCase{"up to the first nul", true, QProcess::NormalExit, 0,
                                                QByteArray("0\n\0x", 4), true},
                                         IdCase{"other user", true, QProcess::NormalExit, 0, "1000\n", false},
                                         IdCase{"no output", true, QProcess::NormalExit, 0, "", false},
                                         IdCase{"not a clean number", true, QProcess::NormalExit, 0, "0x\n", false},
                                         IdCase{"signed zero", true, QProcess::NormalExit, 0, "-0\n", false},
                                         IdCase{"did not finish", false, QProcess::NormalExit, 0, "0\n", false},
                                         IdCase{"crashed", true, QProcess::CrashExit, 0, "0\n", false},
                                         IdCase{"failed", true, QProcess::NormalExit, 1, "0\n", false}),
                         CaseNameOf());

}  // namespace
