// The built veclient, run as a user would, with its own home and working directory.
#include "veclientrun.h"

#include <QDir>
#include <QFile>

#include "casename.h"

#include <gtest/gtest.h>

namespace {

// Written out by hand: a changed byte in the program must fail here.
const char kUsageText[] =
    "Vellora Client 1.3.3.159\n"
    "\n"
    "Command Line Parameters: \n"
    "\n"
    "veclient <options> mode\n"
    "\n"
    "Mode:\n"
    "\n"
    "  -check          \tchecks for update\n"
    "  -update         \truns single update mode only\n"
    "  -download       \truns single update mode only, but exits after download\n"
    "  -execute        \texecutes the downloaded single update (relates to -download)\n"
    "  -messages       \truns message mode only\n"
    "  -manager        \truns update manager mode\n"
    "  -register       \tregistrates the current version\n"
    "  -unregister     \tunregistrates the current version\n"
    "  -clean          \tcleans any version mapping for a particular product code\n"
    "  -genconfig      \tgenerates a config file \"veclient.cfg\" based on given parameters\n"
    "\n"
    "\n"
    "Options:\n"
    "\n"
    "  -k <key>       \tunique Vellora key\n"
    "  -t <key>       \tunique Vellora test key\n"
    "  -vc <code>     \tproduct version code\n"
    "  -pc <code>     \tproduct code\n"
    "  -v <version>   \tproduct version\n"
    "  -i <img_file>  \tmain icon\n"
    "  -c <custom>    \tcustom request value\n"
    "  -s             \tsilent mode\n"
    "  -r             \trelaunch client in temp directory (self update)\n"
    "  -st            \tsystem tray icon (-check mode only)\n"
    "  -http          \tdo not use a secure SSL connection (not recommended)\n"
    "  -noproxy       \tdisable automatic proxy configuration\n"
    "  -em            \tenforce additional messages mode before terminating\n"
    "  -to <seconds>  \tsets timeout for update check in seconds (default: 20)\n"
    "  -log <file>    \tenables logging\n"
    "  -qss <file>    \ttakes stylesheet definition from file\n"
    "  -config <file> \tloads parameter settings from file\n"
    "  -pk <file>     \tsignature public key file\n"
    "  -l <lang-code> \tlanguage code\n"
    "  -sp <png_file> \tsplash screen (PNG)\n"
    "  -ident <custom>\tadditional client identifier (optional)\n"
    "  -exec <command>\tlaunches command before terminating\n"
    "  -url <url/api> \tVellora API URL\n"
    "\n";

// Starting the program with nothing to do counts as asking for help, hence 0 and not the 102 of
// wrong parameters. The output is compared byte for byte, tabs and blank lines included.
TEST_F(VeclientRun, NoArgumentsAndNoParameterFilePrintsUsage)
{
    const ProgramResult result = run({});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, QByteArray(kUsageText));
}

TEST_F(VeclientRun, EveryHelpWordPrintsUsageAndEndsWith0)
{
    // The word follows each result because the loop shares two expectations, and a failure would
    // otherwise not tell which word caused it.
    for (const char* word : {"-h", "--h", "--help", "-help", "/?"}) {
        const ProgramResult result = run({QString::fromLatin1(word)});
        EXPECT_EQ(result.exitCode, 0) << word;
        EXPECT_EQ(result.standardOutput, QByteArray(kUsageText)) << word;
    }
}

// The words before -help are neither carried out nor checked, and the last -k, which has no value,
// raises no complaint: help wins wherever it stands.
TEST_F(VeclientRun, HelpAfterOtherOptionsOnlyPrintsUsage)
{
    const ProgramResult result = run({"-k", "K1", "-vc", "5", "-update", "-help", "-k"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, QByteArray(kUsageText));
}

TEST_F(VeclientRun, UsageNamesTheProgramAsStarted)
{
    // The copy goes into the test's own working directory and is removed with it. QFile::copy
    // takes the permissions along, so the copy can be run.
    const QString renamed = QDir(workingDirectory()).filePath(QStringLiteral("my-updater"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VECLIENT_PATH), renamed));
    const ProgramResult result = runProgram(renamed, {"-h"}, m_environment.processEnvironment(), workingDirectory());
    EXPECT_EQ(result.exitCode, 0);
    // The line breaks on both sides pin the whole usage line, so a path in front of the name would
    // fail too.
    EXPECT_TRUE(result.standardOutput.contains("\n\nmy-updater <options> mode\n\n"))
        << result.standardOutput.constData();
}

// A parameter file in the working directory means "run with it", not "show help".
TEST_F(VeclientRun, NoArgumentsWithAParameterFileDoesNotPrintUsage)
{
    for (const char* name : {"veclient.cfg", "veclient.bin"}) {
        // A fresh directory for each name; otherwise the veclient.cfg of the first round would
        // still be there in the second and veclient.bin would not be tested alone.
        IsolatedEnvironment fresh;
        QFile file(QDir(fresh.root()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Closed without a write: the file's presence alone must decide against the usage text.
        file.close();
        const ProgramResult result =
            runProgram(QStringLiteral(VECLIENT_PATH), {}, fresh.processEnvironment(), fresh.root());
        EXPECT_TRUE(result.standardOutput.isEmpty()) << name;
        // 102 rather than 0 shows that the run went on to check its parameters.
        EXPECT_EQ(result.exitCode, 102) << name << ": an empty file holds no key";
    }
}

// A command line that lacks something its mode needs. The name also labels the case in the test's
// output.
struct WrongParameterCase
{
    const char* name;
    QStringList arguments;
};

void PrintTo(const WrongParameterCase& c, std::ostream* os)
{
    *os << c.name;
}

// VeclientRun is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in testing::Test a second time and make the base ambiguous.
class WrongParameters : public VeclientRun, public testing::WithParamInterface<WrongParameterCase>
{
};

TEST_P(WrongParameters, EndWith102)
{
    // The command line goes through the built program, so this covers the way from the arguments
    // to the exit code and not just the check.
    const ProgramResult result = run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 102) << GetParam().name;
}

// A -k at the very end has no value, so that run has no key. In "-k -update" the word serves
// twice, as the key and as the mode, so what is missing there is the product version. A -v needs a
// -pc even when a -vc is given, and a -pc needs a -v. -update, -download, -execute and -messages
// each fail with nothing but a key.
const WrongParameterCase kWrongParameterCases[] = {
    {"no key", {"-vc", "1"}},
    {"key as the last argument", {"-vc", "1", "-k"}},
    {"empty key", {"-k", "", "-vc", "1"}},
    {"version without product code", {"-k", "K", "-v", "1.0"}},
    {"product code without version", {"-k", "K", "-pc", "P"}},
    {"version code and version without product code", {"-k", "K", "-vc", "3", "-v", "1.0"}},
    {"update without a product version", {"-k", "K", "-update"}},
    {"download without a product version", {"-k", "K", "-download"}},
    {"execute without a product version", {"-k", "K", "-execute"}},
    {"messages without a product version", {"-k", "K", "-messages"}},
    {"key that is a mode word, no product version", {"-k", "-update"}},
    {"genconfig without a key", {"-genconfig", "-vc", "1"}},
    {"only a mode word", {"-check"}},
};

INSTANTIATE_TEST_SUITE_P(Table, WrongParameters, testing::ValuesIn(kWrongParameterCases), CaseNameOf());

TEST_F(VeclientRun, EnoughParametersDoNotEndWith102)
{
    // The three sets that suffice for a check: a key alone, a key with a version code, and a key
    // with product code and version. -s keeps the runs silent and -to 1 keeps them short.
    const QList<QStringList> commandLines = {
        {"-k", "K", "-check", "-s", "-to", "1"},
        {"-k", "K", "-vc", "1", "-check", "-s", "-to", "1"},
        {"-k", "K", "-pc", "P", "-v", "1.0", "-check", "-s", "-to", "1"},
    };
    // Which code these runs do end with depends on the registered products and the network, so
    // only 102 is ruled out.
    for (const QStringList& arguments : commandLines)
        EXPECT_NE(run(arguments).exitCode, 102) << arguments.join(' ').toStdString();
}

}  // namespace
