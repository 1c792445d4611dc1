/*
 * Checks parseInstallerArguments by itself: no program is started and no file is read. Each table
 * row holds the argument words and the options expected from them, and one parameterized test runs
 * once per row. It compares every expected field, so a word that sets a flag it should leave alone
 * is caught too.
 */
#include "commandline.h"

#include "casename.h"

#include <gtest/gtest.h>

namespace {

struct ArgumentsCase
{
    const char* name;
    std::vector<std::string> arguments;
    // Filled by position in the table, in this order; two swapped flags would still compile.
    bool help, silent, eulaOnly, eulaAccepted;
    std::vector<std::string> scriptFiles;
};

class InstallerArguments : public testing::TestWithParam<ArgumentsCase>
{
};

TEST_P(InstallerArguments, AreRead)
{
    const ArgumentsCase& expected = GetParam();
    const InstallerOptions options = parseInstallerArguments(expected.arguments);
    EXPECT_EQ(options.help, expected.help);
    EXPECT_EQ(options.silent, expected.silent);
    EXPECT_EQ(options.eulaOnly, expected.eulaOnly);
    EXPECT_EQ(options.eulaAccepted, expected.eulaAccepted);
    EXPECT_EQ(options.scriptFiles, expected.scriptFiles);
}

using Files = std::vector<std::string>;

// The word after "-f" is taken as a file name and then read as an option as well: "-f -s" gives
// the file "-s" and also a silent run, and "-f -f x" gives the files "-f" and "x". Help clears
// what came before it and ends the reading, so "-f a -h -s" leaves no file and no silent flag.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallerArguments,
    testing::Values(
        ArgumentsCase{"none", {}, false, false, false, false, {}},
        ArgumentsCase{"lower case words", {"-s", "-eulaonly", "-eulaaccepted"}, false, true, true, true, {}},
        ArgumentsCase{"upper case words", {"-S", "-EULAONLY", "-EULAACCEPTED"}, false, true, true, true, {}},
        ArgumentsCase{"script file", {"-f", "setup.sh"}, false, false, false, false, Files{"setup.sh"}},
        ArgumentsCase{"upper case file option", {"-F", "setup.sh"}, false, false, false, false, Files{"setup.sh"}},
        ArgumentsCase{"later files follow", {"-f", "a", "-f", "b"}, false, false, false, false, Files{"a", "b"}},
        ArgumentsCase{"file option last", {"-s", "-f"}, false, true, false, false, {}},
        ArgumentsCase{"file name is an option too", {"-f", "-s"}, false, true, false, false, Files{"-s"}},
        ArgumentsCase{
            "file named like the file option", {"-f", "-f", "x"}, false, false, false, false, Files{"-f", "x"}},
        ArgumentsCase{"help", {"-h"}, true, false, false, false, {}},
        ArgumentsCase{"help upper case", {"-H"}, true, false, false, false, {}},
        ArgumentsCase{"help word", {"-help"}, true, false, false, false, {}},
        ArgumentsCase{"help word upper case", {"-HELP"}, true, false, false, false, {}},
        ArgumentsCase{"question mark", {"-?"}, true, false, false, false, {}},
        ArgumentsCase{"help after a script drops it", {"-f", "a", "-h", "-s"}, true, false, false, false, {}},
        ArgumentsCase{"help as the file name", {"-f", "-h"}, true, false, false, false, {}},
        ArgumentsCase{"mixed case words are ignored",
                      {"-Help", "-Eulaonly", "-Silent", "-sx", "-f1"},
                      false,
                      false,
                      false,
                      false,
                      {}},
        ArgumentsCase{"plain words are ignored", {"s", "help", "--help", "-"}, false, false, false, false, {}}),
    CaseNameOf());

}  // namespace
