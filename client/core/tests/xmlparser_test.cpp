/*
 * Runs XML replies through XmlParser and checks what lands in the Config handed to it, what parse
 * returns and which status the parser reports. Most tests go through the fixture's parse, which
 * fills the shared m_config; tests that loop over a table build a new Config for each row, so that
 * one row cannot influence the next. The logging tests also use the process-wide
 * Config::Instance(), where the parser's error lines go, and must reset its log path afterwards.
 */
#include "parameters/config.h"
#include "reply/xmlparser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Vellora::Config;
using Vellora::XmlParser;

namespace {

// One reply that fills the fields checked below. Its second update holds the awkward cases: a type
// that is not a number, and the checksum algorithm given twice, once as its own element and once
// inside checksum. The comment element between the updates must not be counted as an update.
const char kFullReply[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<reply>
  <status><code>0</code><message> all fine </message></status>
  <product><code>P1</code><name>Pen Tablet</name><image>https://img.example/p1.png</image></product>
  <version><code>V10</code><name>One</name><version>1.0</version></version>
  <updates>
    <update>
      <title>Driver 1.1</title><code>U11</code>
      <description><![CDATA[<b>Faster</b> pen]]></description>
      <type>2</type><file>https://dl.example/u11.run</file><command>sh</command>
      <commandline>[VE_FILE] --quiet</commandline><requires_admin>1</requires_admin><mandatory>true</mandatory>
      <checksum><value>ABCDEF</value><type>sha256</type></checksum>
      <signature>0a0b</signature><file_size>12 MB</file_size>
      <target><code>V11</code><name>One-one</name><version>1.1</version></target>
    </update>
    <comment>ignored</comment>
    <update><code>U2</code><type>x</type><checksum_algorithm>md5</checksum_algorithm><checksum><type>sha1</type></checksum></update>
  </updates>
  <messages>
    <message><title>News</title><code>M1</code><message>Read &lt;this&gt;</message>
      <link>https://news.example/[VE_LANG]</link><external_link>1</external_link></message>
  </messages>
</reply>
)";

class ReplyReader : public testing::Test
{
protected:
    // Every call makes a new parser but writes into the same m_config, so a second call in a test
    // meets the results of the first. Tests that need getStatus keep a parser of their own.
    bool parse(const QString& xml) { return XmlParser(nullptr, &m_config).parse(xml); }

    Config m_config;
};

TEST_F(ReplyReader, ReadsEveryField)
{
    XmlParser parser(nullptr, &m_config);
    ASSERT_TRUE(parser.parse(QString::fromUtf8(kFullReply)));
    EXPECT_EQ(parser.getStatus(), 0);
    EXPECT_EQ(parser.getStatusString(), QStringLiteral(" all fine "));

    EXPECT_EQ(m_config.product().getCode(), QStringLiteral("P1"));
    EXPECT_EQ(m_config.product().getName(), QStringLiteral("Pen Tablet"));
    EXPECT_EQ(m_config.product().getIconUrl(), QStringLiteral("https://img.example/p1.png"));
    EXPECT_EQ(m_config.version().getCode(), QStringLiteral("V10"));
    EXPECT_EQ(m_config.version().getName(), QStringLiteral("One"));
    EXPECT_EQ(m_config.version().getVersion(), QStringLiteral("1.0"));

    // The size is asserted, not just expected, because at() below must not be called with an index
    // outside the list.
    ASSERT_EQ(m_config.updates().size(), 2);
    const Vellora::Update first = m_config.updates().at(0);
    EXPECT_EQ(first.getTitle(), QStringLiteral("Driver 1.1"));
    EXPECT_EQ(first.getCode(), QStringLiteral("U11"));
    EXPECT_EQ(first.getDescription(), QStringLiteral("<b>Faster</b> pen"));
    EXPECT_EQ(first.getType(), 2);
    EXPECT_EQ(first.getCommand(), QStringLiteral("sh"));
    EXPECT_EQ(first.getCommandLine(), QStringLiteral("[VE_FILE] --quiet"));
    EXPECT_TRUE(first.isAdminRequired());
    EXPECT_FALSE(first.isMandatory());  // only 1 is true
    EXPECT_EQ(first.getChecksum(), QStringLiteral("ABCDEF"));
    EXPECT_EQ(first.getChecksumAlg(), QStringLiteral("sha256"));
    EXPECT_EQ(first.getSignature(), QStringLiteral("0a0b"));
    EXPECT_EQ(first.getFileSize(), QStringLiteral("12 MB"));
    EXPECT_EQ(first.getTargetVersion().getVersion(), QStringLiteral("1.1"));
    EXPECT_EQ(first.getTargetVersion().getCode(), QStringLiteral("V11"));
    EXPECT_EQ(first.getTargetVersion().getName(), QStringLiteral("One-one"));

    const Vellora::Update second = m_config.updates().at(1);
    EXPECT_EQ(second.getType(), 0);                              // not a number
    EXPECT_EQ(second.getChecksumAlg(), QStringLiteral("sha1"));  // the later form wins
    EXPECT_TRUE(second.getChecksum().isEmpty());

    ASSERT_EQ(m_config.messages().size(), 1);
    const Vellora::Message message = m_config.messages().at(0);
    EXPECT_EQ(message.getTitle(), QStringLiteral("News"));
    EXPECT_EQ(message.getCode(), QStringLiteral("M1"));
    EXPECT_EQ(message.getMessage(), QStringLiteral("Read <this>"));
    EXPECT_TRUE(message.isOpenExternal());
}

const char kMinimal[] = "<r><status><code>0</code></status><product/><version/><updates/><messages/></r>";

TEST_F(ReplyReader, SectionsAreFoundAnywhereInAnyOrder)
{
    // The root's name does not matter, updates sits one level deeper than the others, and status
    // comes last although its code is needed as well.
    EXPECT_TRUE(
        parse(QStringLiteral("<any><messages/><deep><updates><update><code>U</code></update></updates></deep>"
                             "<version><version>3</version></version><product><code>P</code></product><status><code>0</"
                             "code></status></any>")));
    EXPECT_EQ(m_config.version().getVersion(), QStringLiteral("3"));
    EXPECT_EQ(m_config.updates().size(), 1);
    EXPECT_EQ(m_config.product().getCode(), QStringLiteral("P"));
}

TEST_F(ReplyReader, UpdatesBeforeVersionReadTheTargetsVersionElement)
{
    // The search for the version section takes the first version element in document order, here
    // the one inside target. It holds the text 9 but no child elements, so the configured version
    // stays empty and the later 1 is not reached.
    EXPECT_TRUE(parse(QStringLiteral(
        "<r><status><code>0</code></status><product/><updates><update><target><version>9</version></target></update>"
        "</updates><version><version>1</version></version><messages/></r>")));
    EXPECT_TRUE(m_config.version().getVersion().isEmpty());
}

TEST_F(ReplyReader, OnlyDirectChildrenAreRead)
{
    // The code Q is a grandchild of product and the update a grandchild of updates, so both are
    // passed over. That is no error: parse still succeeds, with an empty code and no updates.
    EXPECT_TRUE(parse(QStringLiteral(
        "<r><status><code>0</code></status><product><x><code>Q</code></x><name>N</name></product><version/>"
        "<updates><group><update><code>U</code></update></group></updates><messages/></r>")));
    EXPECT_TRUE(m_config.product().getCode().isEmpty());
    EXPECT_TRUE(m_config.updates().isEmpty());
}

TEST_F(ReplyReader, TheLastOfARepeatedChildWins)
{
    EXPECT_TRUE(parse(
        QStringLiteral("<r><status><code>0</code><code>5</code></status><product><name>a</name><name>b</name></product>"
                       "<version/><updates/><messages/></r>")));
    EXPECT_EQ(m_config.product().getName(), QStringLiteral("b"));
}

TEST_F(ReplyReader, StatusCodeIsReadAsBase10AndIsMinusOneWhenAbsent)
{
    // Text that is not a decimal number, such as abc or 0x1, reads as 0, the same as a real 0,
    // while -1 appears only if the code element is missing. parse returns true for each row, so a
    // caller must ask getStatus to learn of a code such as 17.
    const struct
    {
        const char* status;
        int code;
    } cases[] = {{"<code>0</code>", 0},
                 {"<code>17</code>", 17},
                 {"<code>abc</code>", 0},
                 {"<code>0x1</code>", 0},
                 {"<message>no code</message>", -1},
                 {"", -1}};
    for (const auto& c : cases) {
        Config config;
        XmlParser parser(nullptr, &config);
        EXPECT_TRUE(parser.parse(QStringLiteral("<r><status>%1</status><product/><version/><updates/><messages/></r>")
                                     .arg(QString::fromLatin1(c.status))));
        EXPECT_EQ(parser.getStatus(), c.code) << c.status;
    }
}

TEST_F(ReplyReader, FlagsAreTrueOnlyForOne)
{
    // The text is read as a number and compared with 1: 01 is therefore true, while the words true
    // and yes are not numbers and give false, as 2 does.
    const struct
    {
        const char* text;
        bool flag;
    } cases[] = {{"1", true}, {"01", true}, {"true", false}, {"yes", false}, {"2", false}, {"", false}};
    for (const auto& c : cases) {
        Config config;
        XmlParser parser(nullptr, &config);
        // A failed parse must stop the test here, since at(0) below needs one update in the list.
        ASSERT_TRUE(parser.parse(
            QStringLiteral(
                "<r><status/><product/><version/><updates><update><mandatory>%1</mandatory></update></updates>"
                "<messages/></r>")
                .arg(QString::fromLatin1(c.text))));
        EXPECT_EQ(config.updates().at(0).isMandatory(), c.flag) << c.text;
    }
}

TEST_F(ReplyReader, AnotherProductsReplyIsRejected)
{
    m_config.setProductCode(QStringLiteral("P1"));
    // The name stands before the foreign code P2, yet it is not stored: the codes are compared
    // before the product is taken over.
    EXPECT_FALSE(parse(QStringLiteral(
        "<r><status/><product><name>N</name><code>P2</code></product><version/><updates/><messages/></r>")));
    EXPECT_TRUE(m_config.product().getName().isEmpty());
    EXPECT_TRUE(
        parse(QStringLiteral("<r><status/><product><code>P1</code></product><version/><updates/><messages/></r>")));
    // A reply that gives no product code is accepted although P1 is configured; only a differing
    // code is refused.
    EXPECT_TRUE(parse(QStringLiteral("<r><status/><product/><version/><updates/><messages/></r>")));
}

TEST_F(ReplyReader, MissingSectionsFailAndKeepWhatWasReadBefore)
{
    // The rows show the order of reading: status, product, version, updates, messages. The first
    // missing section ends the parse, and what was stored until then remains. Without version the
    // product N is kept but no update; without messages both are kept; without status not even the
    // product is.
    const struct
    {
        const char* name;
        const char* xml;
        bool keepsProduct;
        bool keepsUpdates;
    } cases[] = {
        {"no status", "<r><product><name>N</name></product><version/><updates/><messages/></r>", false, false},
        {"no product", "<r><status/><version/><updates/><messages/></r>", false, false},
        {"no version", "<r><status/><product><name>N</name></product><updates/><messages/></r>", true, false},
        {"no updates", "<r><status/><product><name>N</name></product><version/><messages/></r>", true, false},
        {"no messages", "<r><status/><product><name>N</name></product><version/><updates><update/></updates></r>", true,
         true},
    };
    for (const auto& c : cases) {
        Config config;
        EXPECT_FALSE(XmlParser(nullptr, &config).parse(QString::fromLatin1(c.xml))) << c.name;
        EXPECT_EQ(config.product().getName() == QLatin1String("N"), c.keepsProduct) << c.name;
        EXPECT_EQ(config.updates().size(), c.keepsUpdates ? 1 : 0) << c.name;
    }
}

TEST_F(ReplyReader, MalformedXmlIsLoggedWithLineAndColumn)
{
    QTemporaryDir dir;
    const QString log = QDir(dir.path()).filePath(QStringLiteral("log"));
    // The path is set on the shared instance, not on m_config, because that is where the parser
    // logs.
    Config::Instance()->setLogging(log);
    EXPECT_FALSE(parse(QStringLiteral("<r>\n<status></r>")));
    // The instance outlives this test, so the path is taken back before the temporary directory
    // goes away; otherwise later tests would still log to it.
    Config::Instance()->setLogging(QString());

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines and columns count from 1. The second line is <status></r>: the opening tag fills
    // columns 1 to 8 and the wrong closing tag ends at column 12.
    EXPECT_EQ(file.readAll(), "LOG: ERROR:  tag mismatch (Line  2  - Column  12 ) \n");
}

// Elements nested depth deep inside a reply that is complete otherwise.
QString nestedReply(int depth)
{
    // The root is a level of its own, so the innermost element lies at depth + 1: 255 reaches the
    // limit of 256, and 256 goes one beyond it. The empty sections are siblings and add nothing.
    return QStringLiteral("<r><status/><product/><version/><updates/><messages/>")
           + QStringLiteral("<a>").repeated(depth) + QStringLiteral("</a>").repeated(depth) + QStringLiteral("</r>");
}

TEST_F(ReplyReader, ADocumentNestedTooDeepIsRefusedBeforeItIsBuilt)
{
    QTemporaryDir dir;
    const QString log = QDir(dir.path()).filePath(QStringLiteral("log"));
    Config::Instance()->setLogging(log);
    EXPECT_TRUE(parse(nestedReply(255))) << "the root and 255 levels";
    EXPECT_FALSE(parse(nestedReply(256)));
    EXPECT_FALSE(parse(nestedReply(100000))) << "deep enough to exhaust the stack of a recursive builder";
    Config::Instance()->setLogging(QString());

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The text stops before the column number, which is left unchecked. Two matches mean that both
    // refused replies were logged and the accepted one was not.
    const QByteArray refused = "LOG: ERROR:  nested more than 256 elements deep (Line  1  - Column  ";
    EXPECT_EQ(file.readAll().count(refused), 2);
    EXPECT_EQ(m_config.updates().size(), 0);
}

TEST_F(ReplyReader, ValuesAreNotTrimmedAndUnescapedHtmlKeepsOnlyItsText)
{
    // Markup written as real elements loses its tags and leaves only the joined text. To keep
    // tags, a reply must wrap them in CDATA, as the description in kFullReply does.
    EXPECT_TRUE(parse(
        QStringLiteral("<r><status/><product><name>  spaced  </name></product><version/><updates/>"
                       "<messages><message><message>Hello <b>bold</b> world</message></message></messages></r>")));
    EXPECT_EQ(m_config.product().getName(), QStringLiteral("  spaced  "));
    EXPECT_EQ(m_config.messages().at(0).getMessage(), QStringLiteral("Hello bold world"));
}

TEST_F(ReplyReader, RepliesAppendToWhatTheConfigurationHolds)
{
    ASSERT_TRUE(parse(QString::fromUtf8(kFullReply)));
    ASSERT_TRUE(parse(QString::fromUtf8(kFullReply)));
    // Each full reply brings two updates and one message, and parse does not clear the lists
    // first, so two runs give 4 and 2.
    EXPECT_EQ(m_config.updates().size(), 4);
    EXPECT_EQ(m_config.messages().size(), 2);
    EXPECT_TRUE(parse(QString::fromLatin1(kMinimal)));
}

}  // namespace
