// Icon files that declare a picture of gigabytes: the product icon the update
// server names and the main icon given with -i are left out, and the run,
// measured from outside, stays small and ends as it would without them.
#include "veclientrun.h"

#include "imagebomb.h"
#include "updateserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QStringList kProductVersion = {"-k", "K1", "-pc", "P1", "-v", "1.0"};
constexpr long kPeakKibibytes = 200 * 1024;
const char kBombName[] = "bomb.png";
const QString kLeftOut = QStringLiteral("LOG: Image left out: ");

// A reply without updates whose product icon is the bomb, served as a package file.
QJsonObject scenarioWithIcon(const QString& bombFile)
{
    const QJsonObject product{{"code", "P1"}, {"name", "Pen Tablet"}, {"image", "{base}/packages/p1.png"}};
    const QJsonObject reply{{"product", product},
                            {"version", QJsonObject{{"code", "V10"}, {"name", "Pen 1.0"}, {"version", "1.0"}}},
                            {"updates", QJsonArray{}},
                            {"messages", QJsonArray{}}};
    return QJsonObject{{"replies", QJsonArray{reply}},
                       {"packages", QJsonObject{{"p1.png", QJsonObject{{"path", bombFile}}}}}};
}

struct IconCase
{
    const char* name;
    QStringList arguments;  // besides the server, the watchdog, the log and the product
    QString loggedFile;     // the end of the file name the log gives
    int exitCode;           // as without the icon: no update is offered (101 of the manager)
};

class IconBomb : public VeclientRun, public testing::WithParamInterface<IconCase>
{
};

TEST_P(IconBomb, IsLeftOutAndTheRunStaysSmall)
{
    writeFile(QString::fromLatin1(kBombName), blackPng(46000, 46000, 1));
    UpdateServer server(scenarioWithIcon(pathInWorkingDirectory(QString::fromLatin1(kBombName))));
    const QStringList arguments = GetParam().arguments
                                  + QStringList{"-url", server.httpUrl() + "/api", "-log", "run.log"}
                                  + defaultWatchdog() + kProductVersion;
    const ProgramResult result =
        runProgramToItsEnd(QStringLiteral("/usr/bin/time"),
                           QStringList{"-f", "peak resident kibibytes: %M", QStringLiteral(VECLIENT_PATH)} + arguments,
                           m_environment.processEnvironment(), workingDirectory());

    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.standardError.constData();
    const QRegularExpressionMatch peak = QRegularExpression(QStringLiteral("peak resident kibibytes: (\\d+)"))
                                             .match(QString::fromUtf8(result.standardError));
    ASSERT_TRUE(peak.hasMatch()) << result.standardError.constData();
    EXPECT_LT(peak.captured(1).toLong(), kPeakKibibytes);
    QFile log(pathInWorkingDirectory(QStringLiteral("run.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    EXPECT_EQ(logText.count(kLeftOut), 1) << logText.toStdString();
    EXPECT_TRUE(
        logText.contains(GetParam().loggedFile + QStringLiteral(" 46000 x 46000 pixels is more than 4096 x 4096 \n")))
        << logText.toStdString();
}

INSTANTIATE_TEST_SUITE_P(IconFiles, IconBomb,
                         testing::Values(IconCase{"ProductIconOfTheUpdateManager", {"-manager", "-s"}, "/p1.png", 101},
                                         IconCase{"MainIconOfTheCommandLine",
                                                  {"-check", "-s", "-i", QString::fromLatin1(kBombName)},
                                                  " bomb.png",
                                                  0}),
                         [](const testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

}  // namespace
