// The built veclient on a machine without any display.
#include "veclientrun.h"

#include "updateserver.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Appended to nearly every run in these tests, after the arguments that choose the mode; only
// --help goes without it.
const QStringList kProductVersion = {"-k", "K1", "-pc", "P1", "-v", "1.0"};

// One reply whose updates and messages are both empty, so a check that reads it has nothing to
// offer.
QJsonObject nothingNew()
{
    const QJsonObject reply{{"product", QJsonObject{{"code", "P1"}, {"name", "Pen Tablet"}}},
                            {"version", QJsonObject{{"code", "V10"}, {"name", "Pen 1.0"}, {"version", "1.0"}}},
                            {"updates", QJsonArray{}},
                            {"messages", QJsonArray{}}};
    return QJsonObject{{"replies", QJsonArray{reply}}};
}

TEST_F(VeclientRun, RunsThatShowNoWindowNeedNoDisplay)
{
    const ProgramResult help = runWithoutDisplay({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.standardError.constData();
    EXPECT_TRUE(help.standardOutput.startsWith("Vellora Client 1.3.3.159\n"));

    const ProgramResult registered = runWithoutDisplay(QStringList{"-register"} + kProductVersion);
    EXPECT_EQ(registered.exitCode, 0) << registered.standardError.constData();

    UpdateServer server(nothingNew());
    // Here -s makes the difference: the test below runs -check without it and expects the run to
    // end for want of a display.
    const ProgramResult check = runWithoutDisplay(QStringList{"-check", "-s", "-url", server.httpUrl() + "/api"}
                                                  + defaultWatchdog() + kProductVersion);
    EXPECT_EQ(check.exitCode, 0) << check.standardError.constData();
    // The exit code alone would not tell whether the server was asked; the one request shows that
    // the check got as far as the network.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(VeclientRun, ARunThatShowsAWindowEndsWithOneLineWithoutADisplay)
{
    // -messages stands here with -s, so silent mode does not free that mode from needing a
    // display.
    for (const QStringList& arguments :
         {QStringList{"-update"}, QStringList{"-check"}, QStringList{"-messages", "-s"}, QStringList{"-manager"}}) {
        const ProgramResult result = runWithoutDisplay(arguments + kProductVersion);
        EXPECT_EQ(result.exitCode, 102) << arguments.join(' ').toStdString();
        EXPECT_TRUE(result.standardError.contains(
            "ERROR: This run shows a window, but there is no display (DISPLAY is not set)\n"))
            << result.standardError.constData();
    }
}

}  // namespace
