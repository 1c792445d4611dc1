// Image files that declare a picture of gigabytes: the product icons the
// update server names, the main icon given with -i and the splash picture
// are left out, and the run, measured from outside, stays small and ends as
// it would without them.
#include "veclientrun.h"

#include "imagebomb.h"
#include "updateserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("K1");
const QStringList kProductVersion = {"-pc", "P1", "-v", "1.0"};
constexpr long kPeakKibibytes = 200 * 1024;
const QString kLeftOut = QStringLiteral("LOG: Image left out: ");

// A 1-bit PNG of 46000 x 46000 pixels, and a GIF whose screen alone is a gibibyte decoded.
struct Bomb
{
    const char* file;
    QByteArray (*make)();
    const char* sizeText;
};
const Bomb kPngBomb{"bomb.png", [] { return blackPng(46000, 46000, 1); }, "46000 x 46000 pixels"};
const Bomb kGifBomb{"bomb.gif", [] { return screenGif(16383, 16383); }, "16383 x 16383 pixels"};

// An update whose package is not there: the manager shows its product's row,
// icon included, and fails its download.
const QJsonObject kUpdateWithoutPackage{
    {"title", "Pen 2.0"},
    {"code", "U20"},
    {"type", 1},
    {"target", QJsonObject{{"code", "V20"}, {"name", "Pen 2.0"}, {"version", "2.0"}}},
    {"file", "{base}/missing/setup.run"}};

// Replies whose product icons are the bomb, served as package files, with
// an update each when offered.
QJsonObject scenarioWithIcons(const QStringList& products, const QString& bombFile, bool offered)
{
    QJsonArray replies;
    QJsonObject packages;
    for (const QString& code : products) {
        const QString icon = code.toLower() + QStringLiteral(".img");
        const QJsonObject product{{"code", code}, {"name", "Pen " + code}, {"image", "{base}/packages/" + icon}};
        replies.append(QJsonObject{{"match", QJsonObject{{"productCode", code}}},
                                   {"product", product},
                                   {"version", QJsonObject{{"code", "V10"}, {"name", "Pen 1.0"}, {"version", "1.0"}}},
                                   {"updates", offered ? QJsonArray{kUpdateWithoutPackage} : QJsonArray{}},
                                   {"messages", QJsonArray{}}});
        packages.insert(icon, QJsonObject{{"path", bombFile}});
    }
    return QJsonObject{{"replies", replies}, {"packages", packages}};
}

struct IconCase
{
    const char* name;
    Bomb bomb;
    QStringList registered;   // products registered before the run
    bool offered;             // whether each product has an update
    QStringList arguments;    // besides the server, the watchdog, the key and the log; "BOMB" is the bomb file
    QStringList loggedFiles;  // the end of the file name of each log line
    int exitCode;             // as without the image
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
    UpdateServer server(scenarioWithIcons({"P1", "P2", "P3"}, pathInWorkingDirectory(bombFile), iconCase.offered));
    for (const QString& product : iconCase.registered)
        ASSERT_EQ(run({"-register", "-k", kKey, "-pc", product, "-v", "1.0"}).exitCode, 0);
    QStringList arguments = iconCase.arguments;
    arguments.replaceInStrings(QStringLiteral("BOMB"), bombFile);
    arguments += QStringList{"-url", server.httpUrl() + "/api", "-k", kKey, "-log", "run.log"} + defaultWatchdog();
    const ProgramResult result =
        runProgramToItsEnd(QStringLiteral("/usr/bin/time"),
                           QStringList{"-f", "peak resident kibibytes: %M", QStringLiteral(VECLIENT_PATH)} + arguments,
                           m_environment.processEnvironment(), workingDirectory());

    EXPECT_EQ(result.exitCode, iconCase.exitCode) << result.standardError.constData();
    const QRegularExpressionMatch peak = QRegularExpression(QStringLiteral("peak resident kibibytes: (\\d+)"))
                                             .match(QString::fromUtf8(result.standardError));
    ASSERT_TRUE(peak.hasMatch()) << result.standardError.constData();
    EXPECT_LT(peak.captured(1).toLong(), kPeakKibibytes);
    QFile log(pathInWorkingDirectory(QStringLiteral("run.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    EXPECT_EQ(logText.count(kLeftOut), iconCase.loggedFiles.size()) << logText.toStdString();
    for (const QString& loggedFile : iconCase.loggedFiles) {
        const QString line = loggedFile + QLatin1Char(' ') + QString::fromLatin1(iconCase.bomb.sizeText)
                             + QStringLiteral(" is more than 4096 x 4096 \n");
        EXPECT_EQ(logText.count(line), 1) << line.toStdString() << "\n" << logText.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(IconFiles, IconBomb,
                         testing::Values(IconCase{"ProductIconOfTheUpdateManager",
                                                  kPngBomb,
                                                  {},
                                                  false,
                                                  QStringList{"-manager", "-s"} + kProductVersion,
                                                  {"/p1.img"},
                                                  101},
                                         IconCase{"GifProductIconsOfThreeProducts",
                                                  kGifBomb,
                                                  {"P1", "P2", "P3"},
                                                  true,
                                                  {"-manager", "-s"},
                                                  {"/p1.img", "/p2.img", "/p3.img"},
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
                                                  {" bomb.png", "/p1.img"},
                                                  101}),
                         [](const testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

}  // namespace
