/*
 * Writes parameter files into a temporary directory, reads them into a fresh Config and compares
 * the fields that differ from a start state holding just the built-in endpoint. Two tables drive
 * the reading side: one pairs hand-written text with the exact fields it must give, the other
 * sends the same values through the plain and the compressed form. The remaining tests run the
 * writer and check its bytes, its round trips and what the short and the message-run variants
 * leave out. The file name's suffix picks the form: a lower-case .cfg is plain INI text, and the
 * other names used here hold the same text compressed.
 */
#include "parameters/binarysettings.h"
#include "buildconfig.h"
#include "casename.h"
#include "parameters/config.h"
#include "configfields.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using Vellora::Config;

namespace {

// The case table below calls builtInAsHttp() while it is being initialised, so this constant must
// stay above it in the file.
const QString kBuiltIn = QString::fromLatin1(Vellora::BuildConfig::kApiUrl);

QString builtInAsHttp()
{
    return QString(kBuiltIn).replace(QStringLiteral("https"), QStringLiteral("http"));
}

// qCompress puts the uncompressed length, as four big-endian bytes, in front of the zlib stream.
// The damage tests below alter exactly those bytes.
QByteArray compressed(const QByteArray& text)
{
    return qCompress(text);
}

// A new fixture, and so a new empty directory, is made for each test, which lets the tests reuse
// names such as veclient.cfg.
class ParameterFile : public testing::Test
{
protected:
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // Creates the file, or empties an existing one, and returns its full path for read(). The
    // QFile closes when the function returns, so the bytes are on disk before a reader opens them.
    // The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    QString write(const QString& name, const QByteArray& contents)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return file.fileName();
    }

    // A file that cannot be opened gives the same empty result as an empty file, so callers
    // compare with non-empty text or check the size.
    static QByteArray readAll(const QString& fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A Config as the entry has it before the file: only the built-in endpoint.
    static ConfigFields read(const QString& fileName)
    {
        Config config;
        // The host has to be set before the file is read: "http=true" without a url then has an
        // endpoint to switch, and an untouched host does not count as a change.
        config.setHost(kBuiltIn);
        config.getParametersFromFile(fileName);
        return changedFields(config, kBuiltIn);
    }

    // What only a full write carries.
    static void setFullOnlyParameters(Config& config)
    {
        // These six are written by a full write and left out by a short one. The full-write test
        // expects their keys in the file, the short-write test expects none of them.
        config.setExec(QStringLiteral("run [VE_ERRORCODE]"));
        config.setSplashScreen(QStringLiteral("s.png"));
        config.setEnforceMessages(true);
        config.setRelaunch(true);
        config.setSilent(true);
        config.setSystemTray(true);
    }

    // Deletes the directory and its files when the fixture is destroyed.
    QTemporaryDir m_dir;
};

struct FileCase
{
    const char* name;
    const char* fileName;
    QByteArray contents;  // INI text; compressed when the name does not end in .cfg
    // The complete set of changed fields, not a selection: a field that changes without being
    // listed fails the case.
    ConfigFields expected;
};

// Found by GoogleTest through the argument's namespace. Without it a failure would print the raw
// bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the file helpers with a parameter, so that ParameterFile itself stays usable for the plain
// TEST_F tests.
class HandWrittenFile : public ParameterFile, public testing::WithParamInterface<FileCase>
{
};

TEST_P(HandWrittenFile, GivesExactlyTheseFields)
{
    const FileCase& c = GetParam();
    const QString name = QString::fromLatin1(c.fileName);
    // The comparison is case-sensitive, as in the reader: params.CFG counts as compressed.
    const bool plain = name.endsWith(QLatin1String(".cfg"));
    EXPECT_EQ(read(write(name, plain ? c.contents : compressed(c.contents))), c.expected);
}

// Some rows fix rules that are easy to break. A version key sets single mode even when its value
// is empty. Flags accept "true" in any case, while "yes" and "1" leave them off. Unquoted "a, b"
// comes back as "a,b", because the pieces are trimmed and joined with a bare comma, whereas quoted
// text keeps its blanks. Keys in a section other than General are ignored.
const FileCase kFileCases[] = {
    {"every text key",
     "veclient.cfg",
     "key=K1\nurl=https://u.example/api\ntest_key=T\nicon=i.png\nlanguage=de_DE\nlog=-\nexec_command=run it\n"
     "splash=s.png\nstylesheet=a.qss\npublic_key=k.pem\ntimeout=45\ncustom=c\nidentifier=id\n",
     {{"key", "K1"},
      {"host", "https://u.example/api"},
      {"testKey", "T"},
      {"mainIcon", "i.png"},
      {"language", "de_DE"},
      {"loggingFile", "-"},
      {"exec", "run it"},
      {"splashScreen", "s.png"},
      {"styleSheet", "a.qss"},
      {"publicKeyFile", "k.pem"},
      {"timeout", "45"},
      {"customRequestValue", "c"},
      {"identifier", "id"}}},
    {"version keys set single mode",
     "veclient.cfg",
     "product_code=P\nversion=1.0\nversion_code=VC\n",
     {{"productCode", "P"}, {"version", "1.0"}, {"versionCode", "VC"}, {"singleMode", "true"}}},
    {"an empty version still sets single mode", "veclient.cfg", "version=\n", {{"singleMode", "true"}}},
    {"flags are true only for true in any case",
     "veclient.cfg",
     "silent=TRUE\nsystemtray=True\nrelaunch=yes\nenforce_messages=1\n",
     {{"silent", "true"}, {"systemTray", "true"}}},
    {"noproxy true keeps the automatic proxy", "veclient.cfg", "noproxy=true\n", {}},
    {"noproxy false turns it off", "veclient.cfg", "noproxy=false\n", {{"autoProxy", "false"}}},
    {"http switches the file's endpoint",
     "veclient.cfg",
     "url=https://u.example/https\nhttp=true\n",
     {{"host", "http://u.example/http"}}},
    {"http switches the built-in endpoint", "veclient.cfg", "http=TRUE\n", {{"host", builtInAsHttp()}}},
    {"http false never switches back",
     "veclient.cfg",
     "url=http://u.example/api\nhttp=false\n",
     {{"host", "http://u.example/api"}}},
    {"a time-out that is no number is 0", "veclient.cfg", "timeout=abc\n", {{"timeout", "0"}}},
    {"quoted values keep commas and semicolons",
     "veclient.cfg",
     "exec_command=\"run a,b; c\"\ncustom=\"x;y\"\n",
     {{"exec", "run a,b; c"}, {"customRequestValue", "x;y"}}},
    {"unquoted commas stay in the text",
     "veclient.cfg",
     "custom=a,b\nidentifier=a, b\n",
     {{"customRequestValue", "a,b"}, {"identifier", "a,b"}}},
    {"an unquoted semicolon starts a comment", "veclient.cfg", "custom=abc;def\n", {{"customRequestValue", "abc"}}},
    {"the general section is the top level", "veclient.cfg", "[General]\nkey=K\n[Other]\nversion=2\n", {{"key", "K"}}},
    {"unknown lines are passed over", "veclient.cfg", "this is no ini line\nkey=K\n", {{"key", "K"}}},
    {"compressed form for the suffix bin",
     "veclient.bin",
     "[General]\nkey=K\nsilent=true\n",
     {{"key", "K"}, {"silent", "true"}}},
    {"compressed form for an upper-case CFG", "params.CFG", "key=K\n", {{"key", "K"}}},
    {"compressed form without a suffix", "params", "key=K\n", {{"key", "K"}}},
};

// CaseNameOf() builds the test names from the rows, so a new row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Table, HandWrittenFile, testing::ValuesIn(kFileCases), CaseNameOf());

// "@Variant(" followed by the bytes the fuzzer found: deserialised, they ask
// for a list far larger than memory.
const QByteArray kCrashingValue = "@Variant(\\0\\0\\0\\(13 4)";
// What the escapes above leave as text: each \0 becomes one NUL character, and the unknown escape
// \( vanishes together with its parenthesis, so "13" follows the three NULs directly.
const QString kCrashingText = QStringLiteral("@Variant(") + QString(3, QChar(0)) + QStringLiteral("13 4)");

// Has no file name, since each row is read under both suffixes.
struct ValueCase
{
    const char* name;
    QByteArray contents;  // INI text, read plain and compressed
    ConfigFields expected;
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValueAsText : public ParameterFile, public testing::WithParamInterface<ValueCase>
{
};

// Whatever a value looks like, it is read as its text in both forms; only the
// writer's marks on a text are undone: "@@" for a leading "@", "@String(...)"
// around a text with a NUL character.
TEST_P(ValueAsText, InBothForms)
{
    const ValueCase& c = GetParam();
    EXPECT_EQ(read(write(QStringLiteral("veclient.cfg"), c.contents)), c.expected);
    // The second file has its own name and the read starts from a new Config, so nothing of the
    // plain read can carry over.
    EXPECT_EQ(read(write(QStringLiteral("veclient.bin"), compressed(c.contents))), c.expected);
}

// Marks are undone once per list piece: @@a,"@@b", @c gives @a,@b,@c, and @@@ loses a single at
// sign to give @@. In the escapes row \x41 is A, \102 is octal for B, and a backslash before the
// line end joins the next line, which yields "dABE" after the semicolon. In keys, %6B stands for k
// and %U0069 for i.
const ValueCase kValueCases[] = {
    {"the crashing typed value", "[General]\nkey=" + kCrashingValue + "\n", {{"key", kCrashingText}}},
    {"a typed value in quotes", "key=\"" + kCrashingValue + "\"\n", {{"key", kCrashingText}}},
    {"its at sign as a hex escape", "key=\\x40Variant(\\0\\0\\0\\(13 4)\n", {{"key", kCrashingText}}},
    {"its at sign as an octal escape", "key=\\100Variant(\\0\\0\\0\\(13 4)\n", {{"key", kCrashingText}}},
    {"a typed value as a list piece",
     "custom=a, " + kCrashingValue + " ,\"@Variant(x)\"\n",
     {{"customRequestValue", QStringLiteral("a,") + kCrashingText + QStringLiteral(",@Variant(x)")}}},
    {"a date value",
     "key=@DateTime(\\0\\0\\0\\(13 4)\n",
     {{"key", QStringLiteral("@DateTime(") + QString(3, QChar(0)) + QStringLiteral("13 4)")}}},
    {"the other typed forms",
     "key=@ByteArray(K)\nicon=@Invalid()\nlanguage=@Size(1 2)\n",
     {{"key", "@ByteArray(K)"}, {"mainIcon", "@Invalid()"}, {"language", "@Size(1 2)"}}},
    {"the writer's marks on a text",
     "key=@@Variant(x)\ncustom=@@a,\"@@b\", @c\nidentifier=@@@\nicon=@String(a\\0b)\n",
     {{"key", "@Variant(x)"},
      {"customRequestValue", "@a,@b,@c"},
      {"identifier", "@@"},
      {"mainIcon", QStringLiteral("a") + QChar(0) + QStringLiteral("b")}}},
    {"escapes and quotes",
     "exec_command=\"run \\\"a b\\\"\\tc;d\" \\x41\\102\\\nE\n",
     {{"exec", "run \"a b\"\tc;dABE"}}},
    {"an escaped key", "%6Bey=K\n%U0069con=i.png\n", {{"key", "K"}, {"mainIcon", "i.png"}}},
    // The mark stays part of the first key, as the settings library reads it.
    {"a byte-order mark makes the bytes UTF-8",
     "\xef\xbb\xbfnote=UTF-8\nkey=caf\xc3\xa9 \xe2\x82\xac\n",
     {{"key", QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac")}}},
    {"without one they are Latin-1", "key=caf\xc3\xa9\n", {{"key", QString::fromLatin1("caf\xc3\xa9")}}},
    {"trailing blanks of an unquoted value go, quoted ones stay",
     "key=K   \nidentifier=\"id  \"  \ncustom=a  , b  \n",
     {{"key", "K"}, {"identifier", "id  "}, {"customRequestValue", "a,b"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, ValueAsText, testing::ValuesIn(kValueCases), CaseNameOf());

// What the writer makes of awkward texts comes back unchanged.
TEST_F(ParameterFile, AwkwardTextsComeBackAsWritten)
{
    // Chosen for what the writer has to mark, quote or escape: leading at signs, commas and
    // semicolons, quotes, backslashes, tabs, NULs, outer blanks and characters outside Latin-1.
    for (const QString& text : {QStringLiteral("@Variant(x)"), QStringLiteral("@@x"), QStringLiteral("@"),
                                QStringLiteral(" a, b ;c "), QStringLiteral("q\"b\\s\tt"), kCrashingText,
                                QStringLiteral("blanks after  "), QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac")}) {
        for (const char* name : {"round.cfg", "round.bin"}) {
            Config config;
            config.setKey(text);
            const QString file = path(QString::fromLatin1(name));
            // Stops here on failure, since reading a file that was not written would only report a
            // misleading empty key.
            ASSERT_TRUE(config.setParametersToFile(file, true));
            EXPECT_EQ(read(file).value(QStringLiteral("key")), text) << name;
        }
    }
}

TEST_F(ParameterFile, AnAbsentFileChangesNothing)
{
    EXPECT_TRUE(read(path("missing.cfg")).isEmpty());
    EXPECT_TRUE(read(path("missing.bin")).isEmpty());
}

// The upper-case suffix selects the compressed form, and the raw text does not unpack, so no field
// changes.
TEST_F(ParameterFile, PlainTextUnderAnUpperCaseSuffixIsNotReadAsPlain)
{
    EXPECT_TRUE(read(write("params.CFG", "key=K\n")).isEmpty());
}

TEST_F(ParameterFile, DamagedCompressedFilesGiveNoKeys)
{
    QByteArray wrongLength = compressed("key=K\n");
    // Byte 3 is the lowest byte of the length. The text has 6 bytes, so the header now claims 7
    // while the stream still unpacks to 6.
    wrongLength[3] = wrongLength[3] + 1;
    QByteArray truncated = compressed("key=K\nversion=1\n");
    // Cuts into the four-byte checksum that ends a zlib stream.
    truncated.chop(3);
    QByteArray hugeLength = compressed("key=K\n");
    // Claims nearly 4 GiB in front of an intact stream, so the reader must fail cleanly on a
    // length it cannot satisfy.
    qToBigEndian<quint32>(0xFFFFFFF0u, hugeLength.data());

    // The other inputs are plain text without a header, two bytes that are too short for one, and
    // a zero length followed by junk. The two NULs need an explicit size, because a plain C string
    // would end at the first.
    for (const QByteArray& contents : {QByteArray("key=K\n"), QByteArray("\x00\x00", 2), wrongLength, truncated,
                                       hugeLength, QByteArray(4, '\0') + "garbage"}) {
        const QString file = write("veclient.bin", contents);
        EXPECT_TRUE(read(file).isEmpty()) << contents.toHex().constData();
        // QBuffer wants a pointer to a modifiable array, and the loop variable is const.
        QByteArray bytes = contents;
        QBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        QMap<QString, QVariant> map;
        // read() shows just that no field changed. Calling the reader directly also checks that it
        // reports failure and puts nothing into the map.
        EXPECT_FALSE(Vellora::BinarySettings::readBinFile(device, map)) << contents.toHex().constData();
        EXPECT_TRUE(map.isEmpty());
    }
}

TEST_F(ParameterFile, FullWriteHoldsEveryKeyThatIsSet)
{
    Config config;
    // The built-in endpoint leaves no url or http line in the expected text.
    config.setHost(kBuiltIn);
    config.setKey(QStringLiteral("K"));
    config.setTestKey(QStringLiteral("T"));
    config.setProductCode(QStringLiteral("P"));
    config.setVersion(QStringLiteral("1.0"));
    config.setVersionCode(QStringLiteral("VC"));
    // Has to be written in quotes: read back unquoted, the semicolon would start a comment and cut
    // the value to "a,b".
    config.setCustomRequestValue(QStringLiteral("a,b;c"));
    config.setIdentifier(QStringLiteral("id"));
    config.setAutoProxy(false);
    config.setLanguage(QStringLiteral("de"));
    config.setLogging(QStringLiteral("log.txt"));
    config.setStyleSheet(QStringLiteral("a.qss"));
    config.setPublicKeyFile(QStringLiteral("k.pem"));
    config.setTimeOut(7);
    config.setMainIcon(QStringLiteral("i.png"));
    setFullOnlyParameters(config);

    const QString file = path("out.cfg");
    ASSERT_TRUE(config.setParametersToFile(file, true));
    // Compares the exact bytes. The keys stand in alphabetical order, whatever the order of the
    // setters above.
    EXPECT_EQ(readAll(file),
              "[General]\ncustom=\"a,b;c\"\nenforce_messages=true\nexec_command=run [VE_ERRORCODE]\nicon=i.png\n"
              "identifier=id\nkey=K\nlanguage=de\nlog=log.txt\nnoproxy=false\nproduct_code=P\npublic_key=k.pem\n"
              "relaunch=true\nsilent=true\nsplash=s.png\nstylesheet=a.qss\nsystemtray=true\ntest_key=T\ntimeout=7\n"
              "version=1.0\nversion_code=VC\n");

    // Read back, the same parameters return (and single mode with them).
    Config back;
    back.setHost(kBuiltIn);
    back.getParametersFromFile(file);
    ConfigFields expected = changedFields(config, kBuiltIn);
    // Reading a version key switches single mode on, but setting the version on the first Config
    // did not, so the expected map gets it by hand.
    expected.insert(QStringLiteral("singleMode"), QStringLiteral("true"));
    EXPECT_EQ(changedFields(back, kBuiltIn), expected);
}

TEST_F(ParameterFile, ShortWriteLeavesOutWhatOnlyAFullSetCarries)
{
    Config config;
    config.setHost(kBuiltIn);
    config.setKey(QStringLiteral("K"));
    setFullOnlyParameters(config);
    // Set in addition to the six full-only parameters, and likewise absent from the short file.
    config.setTimeOut(20);
    const QString file = path("short.cfg");
    ASSERT_TRUE(config.setParametersToFile(file, false));
    EXPECT_EQ(readAll(file), "[General]\nkey=K\n");
}

TEST_F(ParameterFile, TheMessageRunsFileCarriesAnyEndpointAndOnlyTheUserReadsIt)
{
    // The third endpoint carries user info, a port and a query, all of which must return
    // unchanged.
    for (const QString& host : {kBuiltIn, builtInAsHttp(), QStringLiteral("http://u:pw@127.0.0.1:8/api?tenant=t")}) {
        Config config;
        config.setKey(QStringLiteral("K"));
        config.setHost(host);
        // Set so that its absence after reading shows that the message-run file does not carry the
        // command.
        config.setExec(QStringLiteral("cmd"));
        const QString file = path("veclient_temp.cfg");
        ASSERT_TRUE(config.setMessageRunParametersToFile(file));
        // The mask covers the read, write and execute bits of group and others. None may be set,
        // because the endpoint can contain a password.
        EXPECT_EQ(QFile(file).permissions() & 0x0077, QFileDevice::Permissions());

        Config readBack;
        readBack.setHost(kBuiltIn);
        readBack.getParametersFromFile(file);
        EXPECT_EQ(readBack.getHost(), host);
        EXPECT_EQ(readBack.getExec(), QString());
    }
}

// The reader applies http=true to the endpoint it already has, so the key restores the switched
// built-in address. Other endpoints are not recorded in the file, neither by url nor by http.
TEST_F(ParameterFile, OnlyTheBuiltInEndpointSwitchedToHttpIsCarried)
{
    const struct
    {
        const char* name;
        QString host;
        bool writesHttp;
    } cases[] = {
        {"built-in", kBuiltIn, false},
        {"built-in switched to http", builtInAsHttp(), true},
        {"another http endpoint", QStringLiteral("http://other.example/api"), false},
        {"another https endpoint", QStringLiteral("https://other.example/api"), false},
    };
    for (const auto& c : cases) {
        Config config;
        config.setKey(QStringLiteral("K"));
        config.setHost(c.host);
        const QString file = path("http.cfg");
        ASSERT_TRUE(config.setParametersToFile(file, true));
        // Read with the settings library instead of the project's own reader, so a matching error
        // in writer and reader cannot hide. A key without a group is looked up in [General].
        const QSettings written(file, QSettings::IniFormat);
        EXPECT_EQ(written.contains(QStringLiteral("http")), c.writesHttp) << c.name;
        if (c.writesHttp) {
            EXPECT_EQ(written.value(QStringLiteral("http")).toString(), QStringLiteral("true"));
        }
    }
}

TEST_F(ParameterFile, WritingReplacesEveryOldKey)
{
    // The old file has keys the new Config does not set and a second section. Both must go, so the
    // writer may not merge into what it finds.
    const QString file = write("veclient.cfg", "key=old\nsilent=true\nversion=9\n[Other]\nx=1\n");
    Config config;
    config.setKey(QStringLiteral("new"));
    ASSERT_TRUE(config.setParametersToFile(file, true));
    EXPECT_EQ(readAll(file), "[General]\nkey=new\n");
}

TEST_F(ParameterFile, CompressedFormIsTheCompressedPlainText)
{
    Config config;
    config.setHost(kBuiltIn);
    config.setKey(QStringLiteral("K"));
    config.setProductCode(QStringLiteral("P"));
    config.setVersion(QStringLiteral("2.0"));
    // A non-ASCII value makes the two forms agree on the encoding as well.
    config.setCustomRequestValue(QString::fromUtf8("caf\xc3\xa9"));
    const QString plain = path("p.cfg");
    const QString packed = path("p.bin");
    ASSERT_TRUE(config.setParametersToFile(plain, true));
    ASSERT_TRUE(config.setParametersToFile(packed, true));

    const QByteArray text = readAll(plain);
    const QByteArray bin = readAll(packed);
    // The next check reads four bytes, so a shorter file has to end the test here.
    ASSERT_GE(bin.size(), 4);
    // The header holds the size of the unpacked text. With the next check this shows that the
    // compressed file is the plain one byte for byte.
    EXPECT_EQ(qFromBigEndian<quint32>(bin.constData()), static_cast<quint32>(text.size()));
    EXPECT_EQ(qUncompress(bin), text);
    EXPECT_EQ(read(packed), read(plain));
}

}  // namespace
