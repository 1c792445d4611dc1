// The built Setupgauge without a display: help, script errors and silent runs.
#include "childtest.h"
#include "countedlines.h"
#include "testdeadline.h"
#include "isolatedenvironment.h"
#include "largescript.h"
#include "programrun.h"

#include "casename.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>

#include <gtest/gtest.h>

namespace {

// Written out by hand: a changed byte in the program must fail here.
const QByteArray kHelpText =
    "Setupgauge Help...\n"
    "\t-h\t\tHelp\n"
    "\t-s\t\tSilent\n"
    "\t-f <file>\tFile\n"
    "\t-eulaonly\tDisplay EULA Only\n"
    "\t-eulaaccepted\tAccept the EULA, Don't Dispaly EULA\n";
// Goes to standard output, not standard error, and comes with exit code 1.
const QByteArray kScriptRequired = "Error:  Script File Required (-f /some/File.sh)\n";

// Gives each test a directory of its own in which the built program runs. Scripts and marker files
// are therefore named by relative paths, and a file that a script creates with `touch` can be
// looked for afterwards through path().
class SetupgaugeRun : public testing::Test
{
protected:
    ProgramResult run(const QStringList& arguments)
    {
        return runProgramToItsEnd(QStringLiteral(SETUPGAUGE_PATH), arguments, m_environment.processEnvironment(),
                                  directory(), testDeadlineMs(std::chrono::seconds(120)));
    }

    QString directory() const { return m_environment.root(); }
    QString path(const QString& name) const { return QDir(directory()).filePath(name); }

    // Creates the parent directories first, so "eula/English" works in a fresh root. The file is
    // closed when the helper returns, which puts its contents on disk before a program is started.
    void writeFile(const QString& name, const QByteArray& contents)
    {
        QDir(directory()).mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    IsolatedEnvironment m_environment;
};

class HelpWord : public SetupgaugeRun, public testing::WithParamInterface<const char*>
{
};

// With "-s" ahead of the help word the program would otherwise run ./installer, which leaves the
// file "ran". Its absence shows that help wins over a silent run, even with a good script at hand.
TEST_P(HelpWord, PrintsTheHelpTextAndEndsWithZero)
{
    writeFile("installer", "touch ran\n");
    const ProgramResult result = run({"-s", QString::fromLatin1(GetParam())});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, kHelpText);
    EXPECT_FALSE(QFile::exists(path("ran")));
}

// The words hold characters such as "-" and "?" that GoogleTest does not take in a test name, so
// the index names the case: "-h" becomes Word0 and "-?" becomes Word4.
INSTANTIATE_TEST_SUITE_P(EveryForm, HelpWord, testing::Values("-h", "-H", "-help", "-HELP", "-?"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return "Word" + std::to_string(info.index);
                         });

// The last "-f" has no file name after it. Neither that nor the readable script named before the
// help word may change the result.
TEST_F(SetupgaugeRun, HelpAfterAReadableScriptRunsNothing)
{
    writeFile("setup.sh", "touch ran\n");
    const ProgramResult result = run({"-s", "-f", "setup.sh", "-help", "-f"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, kHelpText);
    EXPECT_FALSE(QFile::exists(path("ran")));
}

// None of the three words is known, so they are passed over and "-s" alone counts. The blank in
// "ran \n" is the line feed that `echo` wrote, turned into a blank; printOutputLines then adds the
// real line end.
TEST_F(SetupgaugeRun, WordsInMixedCaseAreNoHelpWords)
{
    writeFile("installer", "echo ran\n");
    const ProgramResult result = run({"-s", "-Help", "-hElP", "-sx"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "ran \n");
}

struct ScriptChoice
{
    const char* name;
    QStringList arguments;
    QByteArray output;
};

class ScriptFile : public SetupgaugeRun, public testing::WithParamInterface<ScriptChoice>
{
};

// Each script names itself; "empty" exists but is empty, "missing" does not exist.
TEST_P(ScriptFile, IsChosenFromTheCommandLine)
{
    writeFile("installer", "echo installer\n");
    writeFile("one.sh", "echo one\n");
    writeFile("two.sh", "echo two\n");
    writeFile("empty", "");
    const ProgramResult result = run(QStringList{"-s"} + GetParam().arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, GetParam().output);
}

// A missing file leaves the text held so far, while an empty one drops it. So "one.sh" then
// "missing" runs one.sh, but "one.sh" then "empty" leaves no text, and readScript goes on to
// ./installer.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptFile,
    testing::Values(ScriptChoice{"default", {}, "installer \n"}, ScriptChoice{"named", {"-f", "one.sh"}, "one \n"},
                    ScriptChoice{"upper case option", {"-F", "one.sh"}, "one \n"},
                    ScriptChoice{"later replaces earlier", {"-f", "one.sh", "-f", "two.sh"}, "two \n"},
                    ScriptChoice{"missing later keeps earlier", {"-f", "one.sh", "-f", "missing"}, "one \n"},
                    ScriptChoice{"empty later drops earlier", {"-f", "one.sh", "-f", "empty"}, "installer \n"},
                    ScriptChoice{"missing falls back", {"-f", "missing"}, "installer \n"},
                    ScriptChoice{"option last reads nothing", {"-f"}, "installer \n"}),
    CaseNameOf());

struct NoScript
{
    const char* name;
    QStringList arguments;
    QByteArray installer;  // empty: no ./installer
};

class WithoutScript : public SetupgaugeRun, public testing::WithParamInterface<NoScript>
{
};

// Some cases run without "-s", yet none needs a display: main looks for the script before it sets
// up GTK.
TEST_P(WithoutScript, EndsWithOne)
{
    // Null and empty differ here: QByteArray() writes no file at all, while QByteArray("") is not
    // null and creates an empty ./installer, which must be refused as well.
    if (!GetParam().installer.isNull())
        writeFile("installer", GetParam().installer);
    const ProgramResult result = run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, kScriptRequired);
}

INSTANTIATE_TEST_SUITE_P(Table, WithoutScript,
                         testing::Values(NoScript{"no arguments", {}, QByteArray()},
                                         NoScript{"silent", {"-s"}, QByteArray()},
                                         NoScript{"missing file", {"-f", "missing.sh"}, QByteArray()},
                                         NoScript{"empty installer", {"-s"}, QByteArray("")},
                                         NoScript{"licence accepted", {"-eulaaccepted"}, QByteArray()}),
                         CaseNameOf());

TEST_F(SetupgaugeRun, SilentRunGivesEveryLineToTheShell)
{
    // Directive lines are comments to bash: the exit line stops nothing, and a
    // failing command does not stop the rest.
    writeFile("installer",
              "#title=Setup\n"
              "#script_start\n"
              "touch block-one\n"
              "#script_end\n"
              "false\n"
              "#Setupgauge_Exit\n"
              "touch after-exit\n"
              "echo done\n");
    // A licence is at hand, yet the output below holds nothing about it: main returns from a
    // silent run before it comes to the licence.
    writeFile("eula/English", "Licence\n");
    const ProgramResult result = run({"-s"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(QFile::exists(path("block-one")));
    EXPECT_TRUE(QFile::exists(path("after-exit")));
    EXPECT_EQ(result.standardOutput, "done \n");
}

// `seq 1 20000` writes 108,894 bytes, more than the 65,536 that one read in readOutput can take,
// so a line cut between two reads has to be joined again. The upper case "-S" is tried along the
// way.
TEST_F(SetupgaugeRun, SilentRunPrintsEveryLineInOrder)
{
    writeFile("installer", "seq 1 20000\n");
    const ProgramResult result = run({"-S"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, countedLines(20000));
}

TEST_F(SetupgaugeRun, SilentRunCutsOutputLikeTheWindow)
{
    // Carriage returns and line feeds become blanks; a line longer than 1023
    // bytes is printed in parts; an unfinished last line is printed too.
    writeFile("installer",
              "printf 'a\\r\\n'\n"
              "printf '%02500d\\n' 0\n"
              "printf 'x\\ry'\n");
    const ProgramResult result = run({"-s"});
    EXPECT_EQ(result.exitCode, 0);
    // The 2500 zeros and their line feed make 2501 bytes: two parts of 1023, then 454 zeros and
    // the blank that stands for the line feed. "x y" has no blank at its end because no line feed
    // was written after it.
    const QByteArray zeros(1023, '0');
    EXPECT_EQ(result.standardOutput, "a  \n" + zeros + "\n" + zeros + "\n" + QByteArray(454, '0') + " \n" + "x y\n");
}

TEST_F(SetupgaugeRun, SilentRunLetsTheSystemShellExpandFirst)
{
    // The here-document is unquoted: $HOME is the installer's, and a variable
    // set in the script is still empty when the system shell expands it.
    writeFile("installer",
              "NAME=set-in-script\n"
              "echo \"home=$HOME name=[$NAME]\"\n"
              "echo 'quoted $HOME'\n");
    const ProgramResult result = run({"-s"});
    EXPECT_EQ(result.exitCode, 0);
    // Single quotes are plain characters inside a here-document, so they do not keep the system
    // shell from expanding $HOME in the last line either.
    EXPECT_EQ(result.standardOutput, "home=" + m_environment.home().toUtf8() + " name=[] \n" + "quoted "
                                         + m_environment.home().toUtf8() + " \n");
}

// `exit 3` ends bash, but finish() drops the status it waits for. runScriptSilently reports
// failure just when the shell could not be started.
TEST_F(SetupgaugeRun, SilentRunEndsWithZeroWhateverTheScriptEndsWith)
{
    writeFile("installer", "echo failing\nexit 3\n");
    const ProgramResult result = run({"-s"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "failing \n");
}

TEST_F(SetupgaugeRun, SilentRunTakesAScriptBeyondTheLimitOfOneArgument)
{
    const QByteArray script = largeScriptLines();
    // A script of 131,072 bytes or less could pass even if it were handed over as one argument,
    // and the test would then prove nothing.
    ASSERT_GT(script.size(), 128 * 1024);
    writeFile("installer", script);
    const ProgramResult result = run({"-s"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, largeScriptOutput());
    // The shells inherit standard error, so a complaint from either of them would show up here.
    EXPECT_EQ(result.standardError, "");
}

TEST_F(SetupgaugeRun, SilentRunThatCannotStartTheShellEndsWithOne)
{
    RUN_CASE_WITH_PRIVATE_MOUNTS();
    // In this child's own mount namespace /bin/sh becomes a file that cannot be run.
    writeFile("not-a-program", "");
    // The bind mount lays a file without execute permission over /bin/sh. posix_spawn then fails,
    // BlockProcess::start gives null, and runScriptSilently returns false before it reads
    // anything.
    ASSERT_EQ(::mount(QFile::encodeName(path("not-a-program")).constData(), "/bin/sh", nullptr, MS_BIND, nullptr), 0);
    writeFile("installer", "echo never\n");
    const ProgramResult result = run({"-s"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    // perror adds the system's own reason after the message, so the beginning alone is compared.
    EXPECT_TRUE(result.standardError.startsWith("Setupgauge: cannot start /bin/sh"))
        << result.standardError.toStdString();
}

}  // namespace
