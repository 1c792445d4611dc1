/*
 * Calls the command line functions directly on word lists, without starting the program. Each row
 * of the main table is walked into a fresh Config; walkFields then turns the changed settings, the
 * walk's own findings and the settled mode into one map, which is compared whole, so an unexpected
 * change fails just as a missing one does. The endpoint has to be set before the walk, because
 * -http rewrites whatever endpoint is set when it is met. Two smaller tables cover the choice of
 * the parameter file and the arguments handed to a relaunched copy.
 */
#include "commandline.h"
#include "parameters/config.h"
#include "configfields.h"
#include "parameterchecks.h"

#include "casename.h"

#include <gtest/gtest.h>

using Vellora::Config;

namespace {

// Serves both as the endpoint before the walk and as the one changedFields compares with, so a row
// lists host only if the walk changed it.
const QString kBuiltInHost = QStringLiteral("https://builtin.example/api");
using Fields = ConfigFields;

// The walk's fields, plus what it reported besides them and the settled mode.
Fields walkFields(const Config& config, const CommandLineWalk& walk)
{
    // Starts from the settings that differ from the defaults; what the walk returns beside the
    // Config is added under names of its own.
    Fields fields = changedFields(config, kBuiltInHost);
    if (walk.helpRequested)
        fields.insert(QStringLiteral("help"), QStringLiteral("true"));
    if (walk.relaunchedCopy)
        fields.insert(QStringLiteral("relaunchedCopy"), QStringLiteral("true"));
    // A null text means that no icon was named. -i sets this and the mainIcon setting alike, so
    // rows with -i expect both.
    if (!walk.windowIconFile.isNull())
        fields.insert(QStringLiteral("windowIcon"), walk.windowIconFile);
    // A walk ended by a help word has no mode to settle, which is why the help rows list none. In
    // other rows settleMode takes the mode word, or without one chooses -update if a version was
    // given and -manager if not.
    if (!walk.helpRequested)
        fields.insert(QStringLiteral("mode"), settleMode(walk.modeWord, config));
    return fields;
}

// One command line and its complete outcome: a field left out of expected is a claim that it keeps
// its default.
struct WalkCase
{
    const char* name;
    QStringList arguments;  // after the program path
    Fields expected;        // every field that must differ from the defaults, and the mode
};

void PrintTo(const WalkCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineWalkTest : public testing::TestWithParam<WalkCase>
{
};

TEST_P(CommandLineWalkTest, SetsExactlyTheExpectedFields)
{
    const WalkCase& c = GetParam();
    Config config;
    // Must come before the walk, or the -http rows would have no https endpoint to switch.
    config.setHost(kBuiltInHost);
    // The path goes in front because the walk looks at the first word as well; this one matches no
    // option.
    const CommandLineWalk walk = walkCommandLine(QStringList{"/opt/ve/veclient"} + c.arguments, config);
    EXPECT_EQ(walkFields(config, walk), c.expected) << c.name;
}

const WalkCase kWalkCases[] = {
    {"no options: manager mode", {}, {{"mode", "-manager"}}},
    {"key only", {"-k", "K1"}, {{"key", "K1"}, {"mode", "-manager"}}},
    {"version code: single update",
     {"-k", "K1", "-vc", "77"},
     {{"key", "K1"}, {"versionCode", "77"}, {"singleMode", "true"}, {"mode", "-update"}}},
    {"product code and version",
     {"-pc", "P", "-v", "1.0 beta"},
     {{"productCode", "P"}, {"version", "1.0 beta"}, {"singleMode", "true"}, {"mode", "-update"}}},
    {"a value that is a word acts as that word too",
     {"-k", "-s"},
     {{"key", "-s"}, {"silent", "true"}, {"mode", "-manager"}}},
    {"a value that is a mode word sets the mode", {"-url", "-check"}, {{"host", "-check"}, {"mode", "-check"}}},
    {"a value word at the end is ignored", {"-s", "-k"}, {{"silent", "true"}, {"mode", "-manager"}}},
    {"the last mode word wins",
     {"-update", "-vc", "1", "-manager"},
     {{"versionCode", "1"}, {"singleMode", "true"}, {"mode", "-manager"}}},
    {"-http switches the endpoint set so far",
     {"-http"},
     {{"host", "http://builtin.example/api"}, {"mode", "-manager"}}},
    {"-http before -url leaves the later endpoint",
     {"-http", "-url", "https://other.example/api"},
     {{"host", "https://other.example/api"}, {"mode", "-manager"}}},
    {"-http after -url switches every https",
     {"-url", "https://https.example/https/api", "-http"},
     {{"host", "http://http.example/http/api"}, {"mode", "-manager"}}},
    {"-http is case-sensitive",
     {"-url", "HTTPS://up.example/api", "-http"},
     {{"host", "HTTPS://up.example/api"}, {"mode", "-manager"}}},
    {"time-out in base 10", {"-to", "45"}, {{"timeout", "45"}, {"mode", "-manager"}}},
    {"time-out 0", {"-to", "0"}, {{"timeout", "0"}, {"mode", "-manager"}}},
    {"time-out not a number", {"-to", "abc"}, {{"timeout", "0"}, {"mode", "-manager"}}},
    {"time-out in hexadecimal is not base 10", {"-to", "0x10"}, {{"timeout", "0"}, {"mode", "-manager"}}},
    {"time-out too large for an int", {"-to", "99999999999"}, {{"timeout", "0"}, {"mode", "-manager"}}},
    {"every flag",
     {"-s", "-r", "-em", "-noproxy", "-st", "-re"},
     {{"silent", "true"},
      {"relaunch", "true"},
      {"enforceMessages", "true"},
      {"autoProxy", "false"},
      {"systemTray", "true"},
      {"relaunchedCopy", "true"},
      {"mode", "-manager"}}},
    {"every text option",
     {"-t",     "T",
      "-i",     "icon.png",
      "-l",     "de_DE",
      "-c",     "custom value",
      "-qss",   "a.qss",
      "-pk",    "key.pem",
      "-log",   "-",
      "-sp",    "splash.png",
      "-exec",  "run [VE_ERRORCODE]",
      "-ident", "id 7",
      "-url",   "https://u.example/api"},
     {{"testKey", "T"},
      {"mainIcon", "icon.png"},
      {"windowIcon", "icon.png"},
      {"language", "de_DE"},
      {"customRequestValue", "custom value"},
      {"styleSheet", "a.qss"},
      {"publicKeyFile", "key.pem"},
      {"loggingFile", "-"},
      {"splashScreen", "splash.png"},
      {"exec", "run [VE_ERRORCODE]"},
      {"identifier", "id 7"},
      {"host", "https://u.example/api"},
      {"mode", "-manager"}}},
    {"later values overwrite earlier ones",
     {"-k", "first", "-k", "second", "-i", "a.png", "-i", "b.png"},
     {{"key", "second"}, {"mainIcon", "b.png"}, {"windowIcon", "b.png"}, {"mode", "-manager"}}},
    {"words are case-sensitive", {"-K", "x", "-S", "-Check"}, {{"mode", "-manager"}}},
    {"-config, -genconfig and -sha1 are not walk words",
     {"-config", "-s", "-genconfig", "-sha1", "file"},
     {{"silent", "true"}, {"mode", "-manager"}}},
    {"a help word ends the walk", {"-k", "K1", "-help", "-s"}, {{"key", "K1"}, {"help", "true"}}},
    {"help word double dash h", {"--h"}, {{"help", "true"}}},
    {"help word double dash help", {"--help"}, {{"help", "true"}}},
    {"help word -h", {"-h"}, {{"help", "true"}}},
    {"help word slash question", {"/?"}, {{"help", "true"}}},
    {"texts beyond Latin-1 are kept",
     {"-k", QString::fromUtf8("\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87"), "-c", QString::fromUtf8("\xe2\x82\xac")},
     {{"key", QString::fromUtf8("\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87")},
      {"customRequestValue", QString::fromUtf8("\xe2\x82\xac")},
      {"mode", "-manager"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLineWalkTest, testing::ValuesIn(kWalkCases), CaseNameOf());

// The first word stands where the program path would be, and it still sets the mode. Callers must
// therefore pass the full list, path included.
TEST(CommandLine, TheProgramPathIsExaminedToo)
{
    Config config;
    const CommandLineWalk walk = walkCommandLine({"-check", "-s"}, config);
    EXPECT_EQ(walk.modeWord, QStringLiteral("-check"));
    EXPECT_TRUE(config.isSilent());
}

TEST(CommandLine, ParameterFileName)
{
    // The word after the first -config is the name, whatever it looks like, so "-config
    // -genconfig" names a file "-genconfig". A -config at the end has nothing after it and leaves
    // the default.
    const struct
    {
        QStringList arguments;
        const char* expected;
    } cases[] = {
        {{"veclient"}, "veclient.cfg"},
        {{"veclient", "-config", "my.bin", "-k", "x"}, "my.bin"},
        {{"veclient", "-config", "first.cfg", "-config", "second.cfg"}, "first.cfg"},
        {{"veclient", "-k", "x", "-config"}, "veclient.cfg"},
        {{"veclient", "-config", "-genconfig"}, "-genconfig"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parameterFileName(c.arguments), QString::fromLatin1(c.expected))
            << c.arguments.join(' ').toStdString();
}

TEST(CommandLine, RelaunchArguments)
{
    // The path is dropped, then the first -r among the rest, and -re is added at the end, the word
    // the walk reports as relaunchedCopy. So path, -r, -c, -r becomes -c, -r, -re, in which the
    // remaining -r is still the value of -c.
    const struct
    {
        QStringList arguments;
        QStringList expected;
    } cases[] = {
        {{"/opt/ve/veclient", "-r", "-k", "K", "-update"}, {"-k", "K", "-update", "-re"}},
        {{"/opt/ve/veclient", "-k", "K", "-r"}, {"-k", "K", "-re"}},
        // Only the first -r goes; a second one is a value or a repetition.
        {{"/opt/ve/veclient", "-r", "-c", "-r"}, {"-c", "-r", "-re"}},
        // relaunch=true from the parameter file: nothing to drop.
        {{"/opt/ve/veclient"}, {"-re"}},
        {{"/opt/ve/veclient", "-config", "my.cfg"}, {"-config", "my.cfg", "-re"}},
        // A program path that reads -r is the path, not the flag.
        {{"-r", "-k", "K"}, {"-k", "K", "-re"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relaunchArguments(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
}

}  // namespace
