// The placeholder language: tables over fixed values, then the live values
// the runner and the link getters insert.
#include "install/commander.h"
#include "parameters/config.h"
#include "fetch/localfile.h"
#include "reply/message.h"
#include "service/osdetection.h"
#include "install/placeholders.h"
#include "store/settings.h"
#include "reply/update.h"

#include "casename.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Vellora::Placeholders;

namespace {

// Settings files as the fake reader knows them; "y.ini" answers by format.
QString readFakeSetting(const QString& file, const QString& key, QSettings::Format format)
{
    // Joins file and key with a character that neither contains here, so one comparison decides
    // both.
    const QString entry = file + QLatin1Char('|') + key;
    if (entry == QLatin1String("/etc/x.conf|Device/Name"))
        return QStringLiteral("Tablet");
    // Tells the two token forms apart: [INI@...] must ask for IniFormat and gets I, [@...] asks
    // for another format and gets N.
    if (entry == QLatin1String("/etc/y.ini|k"))
        return format == QSettings::IniFormat ? QStringLiteral("I") : QStringLiteral("N");
    // Each expansion adds one "a" and the same token again, so the length of the result counts the
    // expansions.
    if (entry == QLatin1String("/etc/self.conf|loop"))
        return QStringLiteral("a[@/etc/self.conf:loop]");
    // These two entries differ in where the inner token stands. At the very start of the value it
    // is removed unexpanded, after "go " it is resolved to Tablet.
    if (entry == QLatin1String("/etc/chain.conf|starts"))
        return QStringLiteral("[@/etc/x.conf:Device/Name]");
    if (entry == QLatin1String("/etc/chain.conf|holds"))
        return QStringLiteral("go [@/etc/x.conf:Device/Name]");
    // A missing file and a missing key look the same to the resolver: an empty value.
    return QString();
}

// Several values contain brackets on purpose, so the tables can show in which order the tokens are
// replaced and which inserted text is scanned again.
GeneralValues fixedGeneralValues()
{
    GeneralValues values;
    // "[x]" is no known token, so the final removal of leftover runs strips it and leaves /tmp/dl.
    values.downloadPath = QStringLiteral("/tmp/dl[x]");
    // The language is inserted after the client path, which is why this inner token still resolves
    // to de_DE.
    values.clientPath = QStringLiteral("/opt/[VE_LANG]/client");
    values.workPath = QStringLiteral("/work");
    values.version = QStringLiteral("1.3");
    values.language = QStringLiteral("de_DE");
    values.os = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    // Ends in a line feed, as the output of uname does, and the resolver must not trim it.
    values.arch = QStringLiteral("x86_64\n");
    values.custom = QStringLiteral("cv");
    // EARLY names a token whose step is already over when the environment is inserted, so it is
    // removed. LATER names a settings token, whose step comes afterwards, so it becomes Tablet. EQ
    // shows that an entry is split at its first equals sign.
    values.environment =
        QStringList{QStringLiteral("HOME=/home/u"), QStringLiteral("EQ=a=b"), QStringLiteral("EARLY=[VE_LANG]"),
                    QStringLiteral("LATER=[@/etc/x.conf:Device/Name]"), QStringLiteral("EMPTY=")};
    // Replaces real file access, so these tables do not depend on the machine they run on.
    values.readSetting = readFakeSetting;
    return values;
}

// Shared by the general, the shown and the update tables, which differ in the function under test.
struct ResolveCase
{
    const char* name;
    const char* text;
    QString expected;
};

void PrintTo(const ResolveCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty class of its own gives this table a separate suite, so its rows do not run against the
// other functions that take a ResolveCase.
class GeneralTokens : public testing::TestWithParam<ResolveCase>
{
};

TEST_P(GeneralTokens, Resolve)
{
    EXPECT_EQ(replaceGeneralTokens(QString::fromUtf8(GetParam().text), fixedGeneralValues()), GetParam().expected);
}

// A bracketed run goes from the first opening bracket to the next closing one: in "x[a[b]c" the
// run is "[a[b]" and "xc" remains. A bracket without a partner is plain text. The self-naming
// entry must yield exactly 100 letters, so expansion ends after 100 rounds.
INSTANTIATE_TEST_SUITE_P(
    Table, GeneralTokens,
    testing::Values(
        ResolveCase{"text without brackets", "setup.sh --quiet", QStringLiteral("setup.sh --quiet")},
        ResolveCase{"separator", "a[VE_SEP]b", QStringLiteral("a/b")},
        ResolveCase{"download path loses its brackets", "[VE_DOWNLOAD_PATH]/f", QStringLiteral("/tmp/dl/f")},
        ResolveCase{"client path is resolved further", "[VE_CLIENT_PATH]", QStringLiteral("/opt/de_DE/client")},
        ResolveCase{"work path", "[VE_WORK_PATH]", QStringLiteral("/work")},
        ResolveCase{"version", "v[VE_VERSION]", QStringLiteral("v1.3")},
        ResolveCase{"language", "[VE_LANG]", QStringLiteral("de_DE")},
        ResolveCase{"os", "[VE_OS]", QStringLiteral("Debian GNU/Linux 12 (bookworm)")},
        ResolveCase{"arch keeps its line feed", "[VE_ARCH]|", QStringLiteral("x86_64\n|")},
        ResolveCase{"custom", "[VE_CUSTOM][VE_CUSTOM]", QStringLiteral("cvcv")},
        ResolveCase{"every occurrence", "[VE_SEP][VE_LANG][VE_SEP]", QStringLiteral("/de_DE/")},
        ResolveCase{"environment", "[HOME]/x", QStringLiteral("/home/u/x")},
        ResolveCase{"environment value with equals sign", "[EQ]", QStringLiteral("a=b")},
        ResolveCase{"empty environment value", "<[EMPTY]>", QStringLiteral("<>")},
        ResolveCase{"environment names match case", "[home]", QString()},
        ResolveCase{"earlier token in environment value is removed", "[EARLY]", QString()},
        ResolveCase{"settings token in environment value", "[LATER]", QStringLiteral("Tablet")},
        ResolveCase{"tokens match case", "[VE_os]x", QStringLiteral("x")},
        ResolveCase{"unknown tokens are removed", "[VE_UNKNOWN]a[anything]b", QStringLiteral("ab")},
        ResolveCase{"empty brackets go", "a[]b", QStringLiteral("ab")},
        ResolveCase{"run with second opening bracket goes whole", "x[a[b]c", QStringLiteral("xc")},
        ResolveCase{"lone opening bracket stays", "a[b", QStringLiteral("a[b")},
        ResolveCase{"lone closing bracket stays", "a]b", QStringLiteral("a]b")},
        ResolveCase{"copy command token is removed", "[VE_COPY_COMMAND]", QString()},
        ResolveCase{"settings file key in a group", "[@/etc/x.conf:Device/Name]", QStringLiteral("Tablet")},
        ResolveCase{"native and ini formats", "[@/etc/y.ini:k][INI@/etc/y.ini:k]", QStringLiteral("NI")},
        ResolveCase{"missing settings file", "<[@/etc/none.conf:k]>", QStringLiteral("<>")},
        ResolveCase{"third piece is ignored", "[@/etc/x.conf:Device/Name:more]", QStringLiteral("Tablet")},
        ResolveCase{"settings token without key", "<[@/etc/x.conf]>", QStringLiteral("<>")},
        ResolveCase{"settings token without file", "<[INI@:k]>", QStringLiteral("<>")},
        ResolveCase{"unterminated settings token stays", "a[@/etc/x.conf:k", QStringLiteral("a[@/etc/x.conf:k")},
        ResolveCase{"unterminated ini token stays", "a[INI@/etc/y.ini:k", QStringLiteral("a[INI@/etc/y.ini:k")},
        ResolveCase{"value starting with a token is not expanded", "<[@/etc/chain.conf:starts]>", QStringLiteral("<>")},
        ResolveCase{"value holding a token is expanded", "[@/etc/chain.conf:holds]", QStringLiteral("go Tablet")},
        ResolveCase{"value naming itself stops", "[@/etc/self.conf:loop]", QString(100, QLatin1Char('a'))}),
    CaseNameOf());

// What the log shows: the same words, no value from the environment or a
// settings file, no URL's user info, password or query.
class ShownTokens : public testing::TestWithParam<ResolveCase>
{
};

// Uses the same fixed values as the Resolve test, so a differing result comes from the function
// and not from the data.
TEST_P(ShownTokens, Show)
{
    EXPECT_EQ(showGeneralTokens(QString::fromUtf8(GetParam().text), fixedGeneralValues()), GetParam().expected);
}

// A token stays visible when its name exists in the environment, even with an empty value, while
// "[home]" is unknown and goes. In the last row [EQ] sits in the user info and the settings token
// in the query, so both disappear with those parts, and [VE_LANG] in the path is still resolved.
// The closing quote is not taken for a part of the URL.
INSTANTIATE_TEST_SUITE_P(
    Table, ShownTokens,
    testing::Values(ResolveCase{"text without brackets", "setup.sh --quiet", QStringLiteral("setup.sh --quiet")},
                    ResolveCase{"client values are shown", "[VE_CLIENT_PATH] --lang=[VE_LANG] [VE_CUSTOM]",
                                QStringLiteral("/opt/de_DE/client --lang=de_DE cv")},
                    ResolveCase{"environment token stays", "--home=[HOME]/x", QStringLiteral("--home=[HOME]/x")},
                    ResolveCase{"environment names match case", "<[home]>", QStringLiteral("<>")},
                    ResolveCase{"empty environment value stays a token", "<[EMPTY]>", QStringLiteral("<[EMPTY]>")},
                    ResolveCase{"settings token stays", "--name [@/etc/x.conf:Device/Name]",
                                QStringLiteral("--name [@/etc/x.conf:Device/Name]")},
                    ResolveCase{"ini settings token stays", "[INI@/etc/y.ini:k]", QStringLiteral("[INI@/etc/y.ini:k]")},
                    ResolveCase{"missing settings file stays a token", "[@/etc/none.conf:k]",
                                QStringLiteral("[@/etc/none.conf:k]")},
                    ResolveCase{"unknown tokens are removed", "[VE_UNKNOWN]a[anything]b", QStringLiteral("ab")},
                    ResolveCase{"copy command token is removed", "[VE_COPY_COMMAND]x", QStringLiteral("x")},
                    ResolveCase{"url loses user info, password and query",
                                "--from https://user:pw@dl.example/a.run?token=t1 --to [HOME]",
                                QStringLiteral("--from https://dl.example/a.run --to [HOME]")},
                    ResolveCase{"url built from tokens",
                                "\"http://[EQ]@h.example/[VE_LANG]?k=[@/etc/x.conf:Device/Name]\"",
                                QStringLiteral("\"http://h.example/de_DE\"")}),
    CaseNameOf());

// No two values are equal, so a token wired to the wrong field shows up in the table.
UpdateValues fixedUpdateValues()
{
    UpdateValues values;
    values.code = QStringLiteral("U7");
    values.link = QStringLiteral("http://127.0.0.1/p/a.tar.gz");
    values.size = QStringLiteral("12 MB");
    values.targetVersion = QStringLiteral("2.0 beta");
    values.targetCode = QStringLiteral("V2");
    values.type = QStringLiteral("2");
    values.file = QStringLiteral("/dl/a.tar.gz");
    values.fileSize = QStringLiteral("0");
    values.fileName = QStringLiteral("a.tar.gz");
    values.fileExtension = QStringLiteral("tar.gz");
    return values;
}

class UpdateTokens : public testing::TestWithParam<ResolveCase>
{
};

TEST_P(UpdateTokens, ResolveWithoutCopyCommand)
{
    // Starts false and must still be false afterwards: none of the rows contains the copy command
    // token.
    bool copyCommand = false;
    EXPECT_EQ(replaceUpdateTokens(QString::fromUtf8(GetParam().text), fixedUpdateValues(), &copyCommand),
              GetParam().expected);
    EXPECT_FALSE(copyCommand);
}

// The update step replaces its own tokens and leaves the rest for the general step, as
// "[VE_LANG][HOME]" shows. The last row guards against matching [VE_FILE_SIZE] by the shorter name
// VE_FILE.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateTokens,
    testing::Values(ResolveCase{"code", "[VE_UP_CODE]", QStringLiteral("U7")},
                    ResolveCase{"link", "[VE_UP_LINK]", QStringLiteral("http://127.0.0.1/p/a.tar.gz")},
                    ResolveCase{"size", "[VE_UP_SIZE]", QStringLiteral("12 MB")},
                    ResolveCase{"target version", "[VE_UP_TARGETVERSION]", QStringLiteral("2.0 beta")},
                    ResolveCase{"target code", "[VE_UP_TARGETCODE]", QStringLiteral("V2")},
                    ResolveCase{"type", "[VE_UP_TYPE]", QStringLiteral("2")},
                    ResolveCase{"file", "\"[VE_FILE]\"", QStringLiteral("\"/dl/a.tar.gz\"")},
                    ResolveCase{"file size", "[VE_FILE_SIZE]", QStringLiteral("0")},
                    ResolveCase{"file name", "[VE_FILENAME]", QStringLiteral("a.tar.gz")},
                    ResolveCase{"file extension", "[VE_FILEEXT]", QStringLiteral("tar.gz")},
                    ResolveCase{"general tokens are left", "[VE_LANG][HOME]", QStringLiteral("[VE_LANG][HOME]")},
                    ResolveCase{"file and file size are told apart", "[VE_FILE][VE_FILE_SIZE]",
                                QStringLiteral("/dl/a.tar.gz0")}),
    CaseNameOf());

// The parameterised suite is registered as Table/UpdateTokens, so this plain TEST can share its
// class name without a clash.
TEST(UpdateTokens, CopyCommandIsNoticedAndLeftForTheGeneralStep)
{
    // The same flag is passed to both calls. The resolver sets it and does not reset it, so a
    // caller can collect it over several texts but has to initialise it.
    bool copyCommand = false;
    EXPECT_EQ(replaceUpdateTokens(QStringLiteral("[VE_COPY_COMMAND]"), fixedUpdateValues(), &copyCommand),
              QStringLiteral("[VE_COPY_COMMAND]"));
    EXPECT_TRUE(copyCommand);
    // Never cleared by a text without it.
    replaceUpdateTokens(QStringLiteral("x"), fixedUpdateValues(), &copyCommand);
    EXPECT_TRUE(copyCommand);
}

// The order of the expected list counts, and so do empty strings in it: an empty quoted pair is an
// argument, a run of blanks is not.
struct SplitCase
{
    const char* name;
    const char* text;
    QStringList expected;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineSplit : public testing::TestWithParam<SplitCase>
{
};

// Checks the free function and the Commander's own entry point against the same rows, so the two
// cannot drift apart.
TEST_P(CommandLineSplit, Split)
{
    EXPECT_EQ(splitCommandLine(QString::fromUtf8(GetParam().text)), GetParam().expected);
    EXPECT_EQ(Vellora::Commander::splitCommandLine(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// A quoted pair is an argument of its own even when it touches a word, so a"b c"d gives three
// pieces. A quote without a partner is an ordinary character. A backslash does not protect a
// quote: in "a\" b" the first pair closes after the backslash, and the rest is split into the word
// b with its quote.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineSplit,
    testing::Values(SplitCase{"empty", "", {}}, SplitCase{"blanks only", "   ", {}},
                    SplitCase{"several blanks", "a   b ", {"a", "b"}},
                    SplitCase{"quoted run then word", "\"x y\" z", {"x y", "z"}},
                    SplitCase{"no blanks around quotes", "a\"b c\"d", {"a", "b c", "d"}},
                    SplitCase{"empty quotes", "a \"\" b", {"a", "", "b"}}, SplitCase{"only empty quotes", "\"\"", {""}},
                    SplitCase{"unclosed quote", "\"open a  b", {"\"open", "a", "b"}},
                    SplitCase{"unclosed quote after a pair", "a \"b c\" \"d e", {"a", "b c", "\"d", "e"}},
                    SplitCase{"word ending in unclosed quote", "x y\"", {"x", "y\""}},
                    SplitCase{"two quoted runs", "\"a b\"\"c d\"", {"a b", "c d"}},
                    SplitCase{"tabs do not separate", "a\tb c", {"a\tb", "c"}},
                    SplitCase{"no escape character", "\"a\\\" b\"", {"a\\", "b\""}}),
    CaseNameOf());

// The live values: the store, the probes, the environment and real files.
class LiveTokens : public testing::Test
{
protected:
    // The configuration is one object for the whole process, and the store can hold entries of an
    // earlier test, such as the client directory. Both are put into a known state before each
    // test.
    void SetUp() override
    {
        Vellora::Settings().clear();
        config()->setKey(QStringLiteral("placeholder-key"));
        config()->setLanguage(QStringLiteral("fr_FR"));
        // Contains a blank on purpose: the link tests use it to tell whether encoding comes before
        // or after the insertion.
        config()->setCustomRequestValue(QStringLiteral("c v"));
    }

    // The shared Config outlives the fixture, so the language and the custom value would otherwise
    // reach the tests that follow.
    void TearDown() override
    {
        config()->setLanguage(QString());
        config()->setCustomRequestValue(QString());
    }

    static Vellora::Config* config() { return Vellora::Config::Instance(); }

    // Needs no Commander object, because the general tokens do not depend on an update.
    static QString resolveGeneral(const char* text)
    {
        return Vellora::Commander::resolveGeneral(QString::fromUtf8(text));
    }

    QTemporaryDir m_dir;
};

TEST_F(LiveTokens, ClientAndSystemValues)
{
    // Recorded in the store that SetUp has cleared, and found there by the resolver.
    Vellora::Settings().setCurrentClientDir(QStringLiteral("/opt/client"));
    EXPECT_EQ(resolveGeneral("[VE_DOWNLOAD_PATH]"), Vellora::LocalFile::getDownloadPath());
    EXPECT_EQ(resolveGeneral("[VE_CLIENT_PATH]"), QStringLiteral("/opt/client"));
    EXPECT_EQ(resolveGeneral("[VE_WORK_PATH]"), QDir::currentPath());
    // Written out instead of being asked from the program, so this line has to change together
    // with the client's version.
    EXPECT_EQ(resolveGeneral("[VE_VERSION]"), QStringLiteral("1.3"));
    EXPECT_EQ(resolveGeneral("[VE_LANG]"), QStringLiteral("fr_FR"));
    EXPECT_EQ(resolveGeneral("[VE_CUSTOM]"), QStringLiteral("c v"));
    EXPECT_EQ(resolveGeneral("[VE_OS]"), Vellora::OSDetection::getOS());

    // Asks the system itself for the expected value instead of using the probe that the resolver
    // relies on.
    QProcess uname;
    uname.start(QStringLiteral("uname"), {QStringLiteral("-m")});
    ASSERT_TRUE(uname.waitForFinished());
    const QString machine = QString::fromLocal8Bit(uname.readAllStandardOutput());
    // Makes sure that the line feed is really there, so that the next comparison also proves it is
    // kept.
    ASSERT_TRUE(machine.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(resolveGeneral("[VE_ARCH]"), machine);
}

// Relies on SetUp having emptied the store. The token is known but has no value, and the angle
// brackets make the empty result visible.
TEST_F(LiveTokens, NoClientDirectoryRecordedGivesEmpty)
{
    EXPECT_EQ(resolveGeneral("<[VE_CLIENT_PATH]>"), QStringLiteral("<>"));
}

TEST_F(LiveTokens, EnvironmentOfTheProcess)
{
    // The value has an equals sign and a token. The first must survive, the second is removed
    // because the language step has already passed, which leaves "x=1 " with its blank.
    qputenv("VE_PLACEHOLDER_TEST", "x=1 [VE_LANG]");
    EXPECT_EQ(resolveGeneral("[VE_PLACEHOLDER_TEST]"), QStringLiteral("x=1 "));
    EXPECT_EQ(resolveGeneral("[HOME]/x"), qEnvironmentVariable("HOME") + QStringLiteral("/x"));
    qunsetenv("VE_PLACEHOLDER_TEST");
    // The same token gives nothing once the variable is gone, so the environment is read anew for
    // each call and not kept from the first.
    EXPECT_EQ(resolveGeneral("[VE_PLACEHOLDER_TEST]"), QString());
}

TEST_F(LiveTokens, TheCopyCommandTokenGoesUnlessTheEnvironmentNamesIt)
{
    EXPECT_EQ(resolveGeneral("a[VE_COPY_COMMAND]b[VE_COPY_COMMAND]"), QStringLiteral("ab"));
    // A variable of this name makes the token an ordinary environment token, and its value is
    // inserted instead of the token being dropped.
    qputenv("VE_COPY_COMMAND", "copy");
    EXPECT_EQ(resolveGeneral("a[VE_COPY_COMMAND]b"), QStringLiteral("acopyb"));
    // Changes to the environment last for the whole process, so the variable must be removed
    // before other tests resolve this token.
    qunsetenv("VE_COPY_COMMAND");
}

TEST_F(LiveTokens, SettingsFilesInBothFormats)
{
    const QString file = m_dir.filePath(QStringLiteral("device.conf"));
    {
        // The inner block closes the file, and so writes out its bytes, before the resolver opens
        // it.
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Device]\nName=Pen Tablet\n\n[Paths]\nroot=/opt/pen\n");
    }
    // The file has no .ini suffix, yet both openings must read it. The group and the key are
    // joined by a slash.
    const QString native = QStringLiteral("[@%1:Device/Name]").arg(file);
    const QString ini = QStringLiteral("[INI@%1:Paths/root]").arg(file);
    EXPECT_EQ(Vellora::Commander::resolveGeneral(native + QLatin1Char('|') + ini),
              QStringLiteral("Pen Tablet|/opt/pen"));
    EXPECT_EQ(Vellora::Commander::resolveGeneral(QStringLiteral("[INI@%1:Device/Name]").arg(file)),
              QStringLiteral("Pen Tablet"));
    EXPECT_EQ(Vellora::Commander::resolveGeneral(QStringLiteral("<[@%1:Device/Missing]>").arg(file)),
              QStringLiteral("<>"));
    const QString missingFile = m_dir.filePath(QStringLiteral("none.conf"));
    EXPECT_EQ(Vellora::Commander::resolveGeneral(QStringLiteral("<[@%1:Device/Name]>").arg(missingFile)),
              QStringLiteral("<>"));
    // Looking up a value must not create the file that it asks for.
    EXPECT_FALSE(QFile::exists(missingFile));
}

// A settings file is read as text: a value the settings library would
// deserialise, here into a list larger than memory, gives its text.
TEST_F(LiveTokens, SettingsValuesAreText)
{
    const QString file = m_dir.filePath(QStringLiteral("typed.conf"));
    {
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The double backslashes put single ones into the file, so the escapes are decoded by the
        // reader under test and not by the compiler.
        settings.write(
            "[G]\ntyped=@Variant(\\0\\0\\0\\(13 4)\nhex=\\x40Variant(x)\nquoted=\"a, b\"\nlist=a, b\n"
            "at=@@x\n");
    }
    // Quoted "a, b" is one text and is kept, while the unquoted form is a list and gives nothing.
    // The last row shows that extra slashes in a key are ignored: /G//at/ finds the same entry as
    // G/at.
    const struct
    {
        const char* key;
        QString value;
    } cases[] = {
        {"G/typed", QStringLiteral("@Variant(") + QString(3, QChar(0)) + QStringLiteral("13 4)")},
        {"G/hex", QStringLiteral("@Variant(x)")},
        {"G/quoted", QStringLiteral("a, b")},
        {"G/list", QString()},
        {"G/at", QStringLiteral("@x")},
        {"/G//at/", QStringLiteral("@x")},
    };
    for (const auto& c : cases) {
        // Both token forms must treat the values as text, so each row runs twice.
        for (const char* opening : {"[@", "[INI@"}) {
            const QString token = QString::fromLatin1(opening) + file + QLatin1Char(':') + QString::fromLatin1(c.key);
            EXPECT_EQ(Vellora::Commander::resolveGeneral(token + QLatin1Char(']')), c.value) << token.toStdString();
        }
    }
}

// A server may name any path: a FIFO without a writer or an endless device
// must neither hold the run nor fill its memory.
TEST_F(LiveTokens, SettingsTokensReadOnlySmallRegularFiles)
{
    // The same valid content goes into the small and the large file, so an empty result for the
    // large one can only come from its size.
    const QByteArray settings = "[G]\nk=v\n";
    const QString small = m_dir.filePath(QStringLiteral("small.conf"));
    const QString large = m_dir.filePath(QStringLiteral("large.conf"));
    // A link to a small regular file is accepted: the limits apply to what it points to, not to
    // the link.
    const QString link = m_dir.filePath(QStringLiteral("link.conf"));
    // Opening a FIFO for reading normally waits for a writer, and here none ever comes, so a
    // reader without a check would hang this test.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.conf"));
    {
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings);
        QFile padded(large);
        ASSERT_TRUE(padded.open(QIODevice::WriteOnly));
        // Adds 2 MiB of semicolons, which INI readers take as a comment. The file stays
        // well-formed and the key still stands at its top.
        padded.write(settings + QByteArray(2 * 1024 * 1024, ';'));
    }
    ASSERT_EQ(::symlink(QFile::encodeName(small).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The directory and /dev/zero are not regular files either. The first has no text to read, the
    // second never ends.
    const struct
    {
        QString file;
        const char* value;
    } cases[] = {
        {small, "v"}, {link, "v"}, {large, ""}, {fifo, ""}, {QStringLiteral("/dev/zero"), ""}, {m_dir.path(), ""},
    };
    for (const auto& c : cases) {
        for (const char* opening : {"[@", "[INI@"}) {
            const QString token = QString::fromLatin1(opening) + c.file + QStringLiteral(":G/k]");
            // The angle brackets show that just the token's place is empty and that the text
            // around it is still resolved.
            EXPECT_EQ(Vellora::Commander::resolveGeneral(QLatin1Char('<') + token + QLatin1Char('>')),
                      QLatin1Char('<') + QString::fromLatin1(c.value) + QLatin1Char('>'))
                << token.toStdString();
        }
    }
}

TEST_F(LiveTokens, UpdateValuesOfTheRunnersUpdate)
{
    Vellora::Update update;
    update.setCode(QStringLiteral("U1"));
    // The token inside the link must be resolved as well: [VE_UP_LINK] is expected to contain
    // fr_FR.
    update.setDownloadLink(QStringLiteral("http://127.0.0.1:1/files/[VE_LANG]/a.tar.gz"));
    update.setFileSize(QStringLiteral("3 kB"));
    update.setType(2);
    Vellora::ProductVersion target;
    target.setVersion(QStringLiteral("2.0"));
    target.setCode(QStringLiteral("V2"));
    update.setTargetVersion(target);

    Vellora::Commander commander;
    commander.setUpdate(update);
    // The package is expected in the download directory under the last part of the link's path.
    const QString package = Vellora::LocalFile::getDownloadPath() + QStringLiteral("/a.tar.gz");
    const char* text =
        "[VE_UP_CODE] [VE_UP_LINK] [VE_UP_SIZE] [VE_UP_TARGETVERSION] [VE_UP_TARGETCODE] "
        "[VE_UP_TYPE] [VE_FILE] [VE_FILE_SIZE] [VE_FILENAME] [VE_FILEEXT]";
    // The size is 0 because the package does not exist yet. The extension starts at the first dot
    // of the file name, so a.tar.gz gives tar.gz and not gz.
    const QString before =
        QStringLiteral("U1 http://127.0.0.1:1/files/fr_FR/a.tar.gz 3 kB 2.0 V2 2 %1 0 a.tar.gz tar.gz").arg(package);
    EXPECT_EQ(commander.resolve(QString::fromUtf8(text)), before);

    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    // Closing writes out the buffered bytes. Without it the size on disk could still be 0 when the
    // next line asks for it.
    file.close();
    EXPECT_EQ(commander.resolve(QStringLiteral("[VE_FILE_SIZE]")), QStringLiteral("5"));
    // The download directory lies outside the temporary one, so the fixture does not clean it up,
    // and a leftover file would spoil the expected size 0 in a later run.
    QFile::remove(package);

    update.setDownloadLink(QStringLiteral("http://127.0.0.1:1/files/README"));
    // The changed update is handed over again, so the next call works with the new link.
    commander.setUpdate(update);
    // A name without a dot has an empty extension, and the whole name remains.
    EXPECT_EQ(commander.resolve(QStringLiteral("<[VE_FILEEXT]>[VE_FILENAME]")), QStringLiteral("<>README"));
}

TEST_F(LiveTokens, DownloadLinkIsResolvedThenEncoded)
{
    Vellora::Update update;
    EXPECT_EQ(update.getDownloadLink(), QString());
    update.setDownloadLink(QStringLiteral("downloads.example/x.zip"));
    EXPECT_EQ(update.getDownloadLink(), QStringLiteral("http://downloads.example/x.zip"));
    update.setDownloadLink(QStringLiteral("https://h.example/p/[VE_CUSTOM].zip?l=[VE_LANG]"));
    // The custom value "c v" arrives as c%20v, so the tokens are replaced first and the complete
    // link is encoded afterwards.
    EXPECT_EQ(update.getDownloadLink(), QStringLiteral("https://h.example/p/c%20v.zip?l=fr_FR"));
}

TEST_F(LiveTokens, AKeptDownloadLinkHoldsForItsCopiesUntilTheLinkIsSetAgain)
{
    const QString link = QStringLiteral("https://h.example/[VE_PLACEHOLDER_TEST]/x.zip");
    qputenv("VE_PLACEHOLDER_TEST", "first");
    Vellora::Update update;
    update.setDownloadLink(link);
    // Resolves the link now, while the variable still says "first", and holds on to the result.
    update.keepResolvedLink();
    // Taken after the link was kept, so the copy has to bring the resolved form along.
    const Vellora::Update copy = update;
    qputenv("VE_PLACEHOLDER_TEST", "second");
    // The variable has changed by now. A link resolved again at this point would contain "second".
    EXPECT_EQ(copy.getDownloadLink(), QStringLiteral("https://h.example/first/x.zip"));
    // Setting the link drops the kept form even though the text is the same, so the next read
    // resolves it with the current environment.
    update.setDownloadLink(link);
    EXPECT_EQ(update.getDownloadLink(), QStringLiteral("https://h.example/second/x.zip"));
    qunsetenv("VE_PLACEHOLDER_TEST");
}

TEST_F(LiveTokens, MessageLinkIsEncodedThenResolved)
{
    Vellora::Message message;
    EXPECT_EQ(message.getLink(), QString());
    message.setLink(QStringLiteral("https://h.example/news?c=[VE_CUSTOM]&l=[VE_LANG]"));
    // The reverse order of a download link: the text is encoded first and the values go in
    // afterwards, so the blank of the custom value stays a blank.
    EXPECT_EQ(message.getLink(), QStringLiteral("https://h.example/news?c=c v&l=fr_FR"));
    message.setLink(QStringLiteral("news.example/a b"));
    // A blank that stands in the link itself is encoded, and a missing scheme is completed with
    // http.
    EXPECT_EQ(message.getLink(), QStringLiteral("http://news.example/a%20b"));
}

}  // namespace
