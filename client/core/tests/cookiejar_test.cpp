// The cookie store against files built here byte by byte, in a download
// directory of its own per test, and through a real server's replies.
#include "casename.h"
#include "testdeadline.h"
#include "childtest.h"
#include "updateserver.h"

#include "parameters/config.h"
#include "service/cookiejar.h"
#include "fetch/localfile.h"
#include "store/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const QByteArray kApiKey = "cookie-test-key";
const int kReplyTimeoutMs = testDeadlineMs();  // a guard for a hung test, not a measure

// Full raw forms, as the file holds them.
const QByteArray kLasting = "visit=42; expires=Wed, 01-Jan-2098 00:00:00 GMT; domain=updates.example; path=/";
const QByteArray kOtherLasting = "lang=en; expires=Sat, 01-Jan-2050 12:30:00 GMT; domain=.example; path=/docs";
const QByteArray kSession = "tab=7; domain=updates.example; path=/";
const QByteArray kSecure = "token=s3; secure; expires=Wed, 01-Jan-2098 00:00:00 GMT; domain=updates.example; path=/";

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xff));
    return bytes;
}

QByteArray record(const QByteArray& text)
{
    return bigEndian32(static_cast<quint32>(text.size())) + text;
}

QNetworkCookie cookieFrom(const QByteArray& rawForm)
{
    return QNetworkCookie::parseCookies(rawForm).value(0);
}

QList<QByteArray> rawForms(const QList<QNetworkCookie>& cookies)
{
    QList<QByteArray> forms;
    for (const QNetworkCookie& cookie : cookies)
        forms.append(cookie.toRawForm(QNetworkCookie::Full));
    return forms;
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path)
{
    struct stat status
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// The real jar; the base class keeps its list protected.
class InspectableJar : public Vellora::CookieJar
{
public:
    explicit InspectableJar(const QList<QByteArray>& rawForms = {}) : CookieJar(nullptr)
    {
        for (const QByteArray& rawForm : rawForms)
            insertCookie(cookieFrom(rawForm));
    }
    using QNetworkCookieJar::allCookies;
};

class CookieStore : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_downloadPath.isValid());
        Vellora::Config::Instance()->setKey(QString::fromLatin1(kApiKey));
        Vellora::Settings().setDownloadPath(m_downloadPath.path());
        ASSERT_EQ(Vellora::LocalFile::getDownloadPath(), accountDirectory());
    }

    // <download path>/Vellora/<MD5 of the API key>, worked out here on its own.
    QString productFolder() const { return m_downloadPath.path() + QStringLiteral("/Vellora"); }
    QString accountDirectory() const
    {
        return productFolder() + QLatin1Char('/')
               + QString::fromLatin1(QCryptographicHash::hash(kApiKey, QCryptographicHash::Md5).toHex());
    }
    QString cookieFile() const { return accountDirectory() + QStringLiteral("/cookies.dat"); }

    void writeCookieFile(const QByteArray& bytes) const
    {
        QFile file(cookieFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

private:
    QTemporaryDir m_downloadPath;
};

TEST_F(CookieStore, SavesOnlyTheLastingCookieAsOneRecord)
{
    InspectableJar({kSession, kLasting, kSecure}).save();
    EXPECT_EQ(fileContent(cookieFile()), bigEndian32(1) + record(kLasting));
}

TEST_F(CookieStore, TheSavedFileIsForTheOwnerOnlyWhateverWasThereBefore)
{
    InspectableJar jar({kLasting});
    jar.save();
    EXPECT_EQ(modeOf(cookieFile()), 0600u);

    ASSERT_TRUE(QFile::setPermissions(cookieFile(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    jar.save();
    EXPECT_EQ(modeOf(cookieFile()), 0600u);
}

TEST_F(CookieStore, AnEmptyJarLeavesTheFileUntouched)
{
    const QByteArray old = bigEndian32(1) + record(kLasting);
    writeCookieFile(old);
    InspectableJar().save();
    EXPECT_EQ(fileContent(cookieFile()), old);
}

struct LoadCase
{
    const char* name;
    bool fileExists;
    QByteArray file;
    QList<QByteArray> expected;  // the jar held only kOtherLasting before
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class Load : public CookieStore, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(Load, ReplacesTheJarByTheLastingCookiesOfTheFile)
{
    const LoadCase& c = GetParam();
    if (c.fileExists)
        writeCookieFile(c.file);
    InspectableJar jar({kOtherLasting});
    jar.load();
    EXPECT_EQ(rawForms(jar.allCookies()), c.expected);
}

const LoadCase kLoadCases[] = {
    {"no file keeps the jar", false, {}, {kOtherLasting}},
    {"no records", true, bigEndian32(0), {}},
    {"a negative count", true, bigEndian32(0xffffffff) + record(kLasting), {}},
    {"two records", true, bigEndian32(2) + record(kLasting) + record(kOtherLasting), {kLasting, kOtherLasting}},
    {"a count below the records", true, bigEndian32(1) + record(kLasting) + record(kOtherLasting), {kLasting}},
    {"a count beyond the records", true, bigEndian32(3) + record(kLasting), {kLasting}},
    {"the largest count with one record", true, bigEndian32(0x7fffffff) + record(kLasting), {kLasting}},
    {"session and secure records are skipped",
     true,
     bigEndian32(3) + record(kSession) + record(kSecure) + record(kLasting),
     {kLasting}},
    {"a record without a cookie is skipped", true, bigEndian32(2) + record("garbage") + record(kLasting), {kLasting}},
    {"a null record is skipped", true, bigEndian32(2) + bigEndian32(0xffffffff) + record(kLasting), {kLasting}},
    // Its path keeps a blank that its written form would lose: it would not
    // read back as the cookie it was.
    {"a record that would not read back as itself is skipped",
     true,
     bigEndian32(2) + record(kOtherLasting + QByteArray(" \0\0", 3)) + record(kLasting),
     {kLasting}},
    {"a record longer than the file",
     true,
     bigEndian32(2) + record(kLasting) + bigEndian32(1000) + "visit=1",
     {kLasting}},
};

INSTANTIATE_TEST_SUITE_P(Table, Load, testing::ValuesIn(kLoadCases), CaseNameOf());

struct UnsafeCase
{
    const char* name;
    bool productFolder;  // else the account directory
};

class UnsafeDirectory : public CookieStore, public testing::WithParamInterface<UnsafeCase>
{
};

TEST_P(UnsafeDirectory, IsNeitherWrittenNorRead)
{
    const QByteArray old = bigEndian32(1) + record(kLasting);
    writeCookieFile(old);
    // The folder moved aside and a link put in its place.
    const QString replaced = GetParam().productFolder ? productFolder() : accountDirectory();
    const QString moved = replaced + QStringLiteral(".moved");
    ASSERT_TRUE(QDir().rename(replaced, moved));
    ASSERT_TRUE(QFile::link(moved, replaced));

    InspectableJar({kOtherLasting}).save();
    EXPECT_EQ(fileContent(cookieFile()), old);
    InspectableJar jar({kOtherLasting});
    jar.load();
    EXPECT_EQ(rawForms(jar.allCookies()), QList<QByteArray>{kOtherLasting});
}

const UnsafeCase kUnsafeCases[] = {
    {"account directory replaced by a link", false},
    {"product folder replaced by a link", true},
};

INSTANTIATE_TEST_SUITE_P(Table, UnsafeDirectory, testing::ValuesIn(kUnsafeCases), CaseNameOf());

TEST_F(CookieStore, AFullDiskKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    RUN_CASE_WITH_PRIVATE_MOUNTS();
    // A file system of one page over the account directory, which the first
    // saved file fills.
    const SmallFileSystem small(accountDirectory(), "4k");
    ASSERT_TRUE(small.error().isEmpty()) << small.error().toStdString();

    InspectableJar({kLasting}).save();
    const QByteArray old = fileContent(cookieFile());
    ASSERT_EQ(old, bigEndian32(1) + record(kLasting));

    InspectableJar({kOtherLasting}).save();
    EXPECT_EQ(fileContent(cookieFile()), old);
    EXPECT_EQ(QDir(accountDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("cookies.dat")});
}

// The values of one header of a request the server recorded.
QStringList headerValues(const QJsonValue& request, const QString& name)
{
    QStringList values;
    for (const QJsonValue& header : request[QStringLiteral("headers")].toArray()) {
        if (header[0].toString() == name)
            values.append(header[1].toString());
    }
    return values;
}

bool fetch(QNetworkAccessManager& manager, const QUrl& url)
{
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    const auto remove = qScopeGuard([reply] { delete reply; });
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, kReplyTimeoutMs)
           && reply->error() == QNetworkReply::NoError;
}

TEST_F(CookieStore, ALastingCookieOfAReplyIsSentAgainByTheNextRun)
{
    const auto setCookie = [](const char* value) {
        return QJsonArray{QStringLiteral("Set-Cookie"), QString::fromLatin1(value)};
    };
    const QJsonObject visit{
        {QStringLiteral("content"), QStringLiteral("x")},
        {QStringLiteral("headers"),
         QJsonArray{setCookie("visit=42; Expires=Wed, 01 Jan 2098 00:00:00 GMT; Path=/"), setCookie("tab=7; Path=/")}}};
    UpdateServer server({{QStringLiteral("packages"), QJsonObject{{QStringLiteral("visit.txt"), visit}}}});
    const QUrl url(server.httpUrl() + QStringLiteral("/packages/visit.txt"));

    {
        QNetworkAccessManager firstRun;
        auto* jar = new Vellora::CookieJar(&firstRun);
        firstRun.setCookieJar(jar);
        ASSERT_TRUE(fetch(firstRun, url));
        jar->save();
    }
    QNetworkAccessManager nextRun;
    auto* jar = new Vellora::CookieJar(&nextRun);
    jar->load();
    nextRun.setCookieJar(jar);
    ASSERT_TRUE(fetch(nextRun, url));

    const QJsonArray requests = server.requestsTo(QStringLiteral("/packages/visit.txt"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(headerValues(requests[0], QStringLiteral("Cookie")), QStringList());
    EXPECT_EQ(headerValues(requests[1], QStringLiteral("Cookie")), QStringList{QStringLiteral("visit=42")});
}

}  // namespace
