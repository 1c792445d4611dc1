// Image files that declare a picture of gigabytes or hide costs their header
// does not state: the product icons the update server names, the main icon
// given with -i, the splash picture and the images of a message's page are
// left out, and the run, measured from outside, stays small, spends little
// CPU time and ends as it would without them.
#include "veclientrun.h"

#include "imagebomb.h"
#include "testimages.h"
#include "updateserver.h"

#include <QColor>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

const QString kKey = QStringLiteral("K1");
const QStringList kProductVersion = {"-pc", "P1", "-v", "1.0"};
// A build with AddressSanitizer keeps shadow memory and runs a few times
// slower: its runs are held to bounds that much wider, which still part a
// fixed run from a broken one by far.
#ifdef __SANITIZE_ADDRESS__
constexpr int kSanitizerFactor = 3;
#else
constexpr int kSanitizerFactor = 1;
#endif
constexpr long kPeakKibibytes = 100 * 1024 * kSanitizerFactor;
constexpr double kCpuSeconds = 5 * kSanitizerFactor;
const QString kLeftOut = QStringLiteral("LOG: Image left out: ");
const QString kTimeFormat = QStringLiteral("peak resident kibibytes: %M, CPU seconds: %U + %S");

// A 1-bit PNG of 46000 x 46000 pixels, a GIF whose screen alone is a
// gibibyte decoded, a PNG of one pixel with ten text chunks that inflate to
// 7.9 MB each, and a progressive JPEG within the bound that repeats a scan
// over its whole picture 50000 times.
struct Bomb
{
    const char* file;
    QByteArray (*make)();
    QString (*refusal)();
};
const Bomb kPngBomb{"bomb.png", [] { return blackPng(46000, 46000, 1); },
                    [] { return QStringLiteral("46000 x 46000 pixels is more than 4096 x 4096"); }};
const Bomb kGifBomb{"bomb.gif", [] { return screenGif(16383, 16383); },
                    [] { return QStringLiteral("16383 x 16383 pixels is more than 4096 x 4096"); }};
constexpr int kTextBytes = 7'900'000;
const Bomb kTextBomb{"text.png", [] { return pngWithText(10, kTextBytes); },
                     [] {
                         return QStringLiteral("%1 bytes of text, profile and palette chunks is more than 65536")
                             .arg(10 * zTxtData(kTextBytes).size());
                     }};
const Bomb kScanBomb{"scans.jpg", [] { return progressiveJpeg(2048, 50000); },
                     [] { return QStringLiteral("50000 scans is more than 32"); }};

struct Measured
{
    long peakKibibytes = -1;
    double cpuSeconds = -1;
};

// What /usr/bin/time printed with kTimeFormat.
Measured measuredIn(const QByteArray& standardError)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("peak resident kibibytes: (\\d+), CPU seconds: ([0-9.]+) \\+ ([0-9.]+)"))
            .match(QString::fromUtf8(standardError));
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toLong(), match.captured(2).toDouble() + match.captured(3).toDouble()};
}

void expectSmallAndQuick(const QByteArray& standardError)
{
    const Measured measured = measuredIn(standardError);
    ASSERT_GE(measured.peakKibibytes, 0) << standardError.constData();
    EXPECT_LT(measured.peakKibibytes, kPeakKibibytes);
    EXPECT_LT(measured.cpuSeconds, kCpuSeconds);
}

// An update whose package is not there: the manager shows its product's row,
// icon included, and fails its download.
const QJsonObject kUpdateWithoutPackage{
    {"title", "Pen 2.0"},
    {"code", "U20"},
    {"type", 1},
    {"target", QJsonObject{{"code", "V20"}, {"name", "Pen 2.0"}, {"version", "2.0"}}},
    {"file", "{base}/missing/setup.run"}};

// What each product icon's URL carries in its query, which no log line shows.
const QString kIconToken = QStringLiteral("s3cret");

// A reply for the product code: its icon, when named, the updates and messages given.
QJsonObject replyFor(const QString& code, const QString& icon, const QJsonArray& updates, const QJsonArray& messages)
{
    QJsonObject product{{"code", code}, {"name", "Pen " + code}};
    if (!icon.isEmpty())
        product.insert("image", "{base}/packages/" + icon + "?token=" + kIconToken);
    return QJsonObject{{"match", QJsonObject{{"productCode", code}}},
                       {"product", product},
                       {"version", QJsonObject{{"code", "V10"}, {"name", "Pen 1.0"}, {"version", "1.0"}}},
                       {"updates", updates},
                       {"messages", messages}};
}

// A message of P1 whose page shows images served as package files.
QJsonObject messageShowing(const QStringList& images)
{
    QString page = QStringLiteral("<p>News</p>");
    for (const QString& image : images)
        page += QStringLiteral("<img src=\"{base}/packages/%1\">").arg(image);
    return QJsonObject{{"title", "News"}, {"code", "M1"}, {"message", page}, {"link", ""}, {"external_link", 0}};
}

// Replies whose product icons are the bomb, served as package files, with
// an update each when offered; or, for a page, a reply whose message shows
// the bomb as its page's image.
QJsonObject scenarioWithIcons(const QStringList& products, const QString& bombFile, bool offered, bool onPage)
{
    QJsonArray replies;
    QJsonObject packages;
    if (onPage) {
        replies.append(replyFor(products.first(), QString(), {}, {messageShowing({"page.img"})}));
        packages.insert("page.img", QJsonObject{{"path", bombFile}});
        return QJsonObject{{"replies", replies}, {"packages", packages}};
    }
    for (const QString& code : products) {
        const QString icon = code.toLower() + QStringLiteral(".img");
        replies.append(replyFor(code, icon, offered ? QJsonArray{kUpdateWithoutPackage} : QJsonArray{}, {}));
        packages.insert(icon, QJsonObject{{"path", bombFile}});
    }
    return QJsonObject{{"replies", replies}, {"packages", packages}};
}

// Sends SIGTERM to the run itself, the one child of /usr/bin/time (which
// would not pass it on); false when there is no such child.
bool endRunUnder(qint64 timePid)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(timePid));
    if (!children.open(QIODevice::ReadOnly))
        return false;
    const pid_t run = pid_t(children.readAll().trimmed().toLong());
    return run > 0 && ::kill(run, SIGTERM) == 0;
}

struct IconCase
{
    const char* name;
    Bomb bomb;
    QStringList registered;   // products registered before the run
    bool offered;             // whether each product has an update
    QStringList arguments;    // besides the server, the watchdog, the key and the log; "BOMB" is the bomb file
    QStringList loggedFiles;  // the end of each log line's name: the file given, the URL of one fetched; once per read
    int exitCode;             // as without the image; 143 for a window that waits, ended by SIGTERM
    bool onPage = false;      // the image of a message's page
};

void PrintTo(const IconCase& iconCase, std::ostream* out)
{
    *out << iconCase.name;
}

class IconBomb : public VeclientRun, public testing::WithParamInterface<IconCase>
{
};

TEST_P(IconBomb, IsLeftOutAndTheRunStaysSmall)
{
    const IconCase& iconCase = GetParam();
    const QString bombFile = QString::fromLatin1(iconCase.bomb.file);
    writeFile(bombFile, iconCase.bomb.make());
    UpdateServer server(
        scenarioWithIcons({"P1", "P2", "P3"}, pathInWorkingDirectory(bombFile), iconCase.offered, iconCase.onPage));
    for (const QString& product : iconCase.registered)
        ASSERT_EQ(run({"-register", "-k", kKey, "-pc", product, "-v", "1.0"}).exitCode, 0);
    QStringList arguments = iconCase.arguments;
    arguments.replaceInStrings(QStringLiteral("BOMB"), bombFile);
    arguments += QStringList{"-url", server.httpUrl() + "/api", "-k", kKey, "-log", "run.log"} + defaultWatchdog();
    QProcess run;
    run.setProcessEnvironment(m_environment.processEnvironment());
    run.setWorkingDirectory(workingDirectory());
    run.start(QStringLiteral("/usr/bin/time"),
              QStringList{"-f", kTimeFormat, QStringLiteral(VECLIENT_PATH)} + arguments);
    ASSERT_TRUE(run.waitForStarted());
    QFile log(pathInWorkingDirectory(QStringLiteral("run.log")));
    auto logText = [&log] {
        const QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        log.close();
        return text;
    };
    if (iconCase.exitCode == 143) {
        // The window stays on screen: once its images are left out, the run is ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return logText().count(kLeftOut) == iconCase.loggedFiles.size(); },
                                    testDeadlineMs()));
        EXPECT_TRUE(endRunUnder(run.processId()));
    }
    ASSERT_TRUE(run.waitForFinished(testRunLimitMs()));
    const QByteArray standardError = run.readAllStandardError();

    EXPECT_EQ(run.exitCode(), iconCase.exitCode) << standardError.constData();
    expectSmallAndQuick(standardError);
    const QString logged = logText();
    EXPECT_EQ(logged.count(kLeftOut), iconCase.loggedFiles.size()) << logged.toStdString();
    for (const QString& loggedFile : iconCase.loggedFiles) {
        const QString line = loggedFile + QLatin1Char(' ') + iconCase.bomb.refusal() + QStringLiteral(" \n");
        EXPECT_EQ(logged.count(line), iconCase.loggedFiles.count(loggedFile)) << line.toStdString() << "\n"
                                                                              << logged.toStdString();
    }
    // Nothing tried to scale the picture that was left out.
    EXPECT_FALSE(standardError.contains("null pixmap")) << standardError.constData();
    EXPECT_FALSE(logged.contains(kIconToken)) << logged.toStdString();
}

INSTANTIATE_TEST_SUITE_P(IconFiles, IconBomb,
                         testing::Values(IconCase{"ProductIconOfTheUpdateManager",
                                                  kPngBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-manager", "-s"} + kProductVersion,
                                                  {"/packages/p1.img"},
                                                  101},
                                         IconCase{"ProductIconOfTheUpdateQuestion",
                                                  kPngBomb,
                                                  {},
                                                  true,
                                                  kProductVersion,
                                                  {"/packages/p1.img", "/packages/p1.img"},
                                                  143},
                                         IconCase{"GifProductIconsOfThreeProducts",
                                                  kGifBomb,
                                                  {"P1", "P2", "P3"},
                                                  true,
                                                  {"-manager", "-s"},
                                                  {"/packages/p1.img", "/packages/p2.img", "/packages/p3.img"},
                                                  107},
                                         IconCase{"MainIconOfTheCommandLine",
                                                  kPngBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-check", "-s", "-i", "BOMB"} + kProductVersion,
                                                  {" bomb.png"},
                                                  0},
                                         IconCase{"GifMainIconOfTheCommandLine",
                                                  kGifBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-check", "-s", "-i", "BOMB"} + kProductVersion,
                                                  {" bomb.gif"},
                                                  0},
                                         IconCase{"SplashPicture",
                                                  kPngBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-manager", "-s", "-sp", "BOMB"} + kProductVersion,
                                                  {" bomb.png", "/packages/p1.img"},
                                                  101},
                                         IconCase{"TextChunksInTheMainIcon",
                                                  kTextBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-check", "-s", "-i", "BOMB"} + kProductVersion,
                                                  {" text.png"},
                                                  0},
                                         IconCase{"TextChunksInTheProductIconOfTheUpdateManager",
                                                  kTextBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-manager", "-s"} + kProductVersion,
                                                  {"/packages/p1.img"},
                                                  101},
                                         IconCase{"TextChunksInAPageImage",
                                                  kTextBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-messages"} + kProductVersion,
                                                  {"/packages/page.img"},
                                                  143,
                                                  true},
                                         IconCase{"ScansOfTheMainIcon",
                                                  kScanBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-check", "-s", "-i", "BOMB"} + kProductVersion,
                                                  {" scans.jpg"},
                                                  0},
                                         IconCase{"ScansOfTheProductIconOfTheUpdateManager",
                                                  kScanBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-manager", "-s"} + kProductVersion,
                                                  {"/packages/p1.img"},
                                                  101},
                                         IconCase{"ScansOfAPageImage",
                                                  kScanBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-messages"} + kProductVersion,
                                                  {"/packages/page.img"},
                                                  143,
                                                  true}),
                         [](const testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

// A message whose page shows a thousand distinct small images: each is
// decoded once, and a SIGTERM while the page fills ends the run at once.
TEST_F(VeclientRun, AMessagePageOfAThousandImagesIsShownAndEndsOnTheFirstTerm)
{
    constexpr int kImages = 1000;
    QStringList images;
    QJsonObject packages;
    for (int index = 0; index < kImages; ++index) {
        const QString image = QStringLiteral("i%1.png").arg(index);
        writeFile(image, solidImage(QColor::fromRgb(QRgb(0x010203 * index))));
        images << image;
        packages.insert(image, QJsonObject{{"path", pathInWorkingDirectory(image)}});
    }
    UpdateServer server(QJsonObject{{"replies", QJsonArray{replyFor("P1", QString(), {}, {messageShowing(images)})}},
                                    {"packages", packages}});
    QProcess run;
    run.setProcessEnvironment(m_environment.processEnvironment());
    run.setWorkingDirectory(workingDirectory());
    run.start(QStringLiteral("/usr/bin/time"),
              QStringList{"-f", kTimeFormat, QStringLiteral(VECLIENT_PATH), "-messages", "-url",
                          server.httpUrl() + "/api", "-k", kKey, "-log", "run.log"}
                  + kProductVersion + defaultWatchdog());
    ASSERT_TRUE(run.waitForStarted());

    // Each image is kept in the cache once decoded.
    auto cached = [&] {
        int files = 0;
        for (QDirIterator found(m_environment.tempDir(), {"cachei*.png"}, QDir::Files, QDirIterator::Subdirectories);
             found.hasNext(); found.next())
            ++files;
        return files;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return cached() == kImages; }, testDeadlineMs())) << cached();
    EXPECT_TRUE(endRunUnder(run.processId()));
    ASSERT_TRUE(run.waitForFinished(testDeadlineMs()));
    const QByteArray standardError = run.readAllStandardError();
    EXPECT_EQ(run.exitCode(), 143) << standardError.constData();
    const Measured measured = measuredIn(standardError);
    ASSERT_GE(measured.cpuSeconds, 0) << standardError.constData();
    EXPECT_LT(measured.cpuSeconds, 10 * kSanitizerFactor);
}

}  // namespace
