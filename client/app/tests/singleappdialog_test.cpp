// The single-update window with its update question, shown on the offscreen
// platform, driven by a user who answers and closes, against the real update
// server and a real install command.
#include "parameters/config.h"
#include "singleappdialog.h"
#include "updateserver.h"
#include "usernotofication.h"
#include "service/vellora_service.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using Vellora::Config;

namespace {

// Builds the server's script: one reply offering one update, whose package is a shell script that
// records its first argument in the home folder. That file is the proof that the install command
// really ran.
QJsonObject scenario(int updateType, bool slowPackage)
{
    // The padding is one long shell comment, so it enlarges the download without changing what the
    // script does. It has to follow the "#!" line and end in a newline, or the echo would become
    // part of the comment.
    const QString padding = slowPackage ? QString(300000, QLatin1Char('#')) + QLatin1Char('\n') : QString();
    QJsonObject package{{"content", "#!/bin/sh\n" + padding + "echo \"installed $1\" > \"$HOME/installed.txt\"\n"}};
    // About 300000 bytes in chunks of 16384 make 19 chunks; at 0.05 seconds apart the download
    // lasts nearly a second, long enough for a user polling every 10 ms to see the progress text.
    if (slowPackage)
        package.insert("slow", QJsonObject{{"chunkBytes", 16384}, {"intervalSeconds", 0.05}});
    const QJsonObject update{{"title", "Pen 2.0"},
                             {"code", "U20"},
                             {"type", updateType},
                             {"command", "/bin/sh"},
                             {"commandline", "[VE_FILE] [VE_UP_TARGETVERSION]"},
                             {"target", QJsonObject{{"code", "V20"}, {"name", "Pen 2.0"}, {"version", "2.0"}}},
                             {"package", "pkg.sh"}};
    const QJsonObject reply{{"product", QJsonObject{{"code", "P1"}, {"name", "Pen Tablet"}}},
                            {"version", QJsonObject{{"code", "V10"}, {"name", "Pen 1.0"}, {"version", "1.0"}}},
                            {"updates", QJsonArray{update}},
                            {"messages", QJsonArray{}}};
    return QJsonObject{{"replies", QJsonArray{reply}}, {"packages", QJsonObject{{"pkg.sh", package}}}};
}

// What the user saw and did while the run went on.
struct UserSession
{
    bool answered = false;
    bool sawProgress = false;
    bool closed = false;
};

class SingleUpdateRun : public testing::Test
{
protected:
    // Runs a shown -update check; the user answers the question with the
    // named button and, when asked, closes the window.
    int run(UpdateServer& server, UserSession& session, const char* answer = "pshYes")
    {
        Config* config = Config::Instance();
        // The Config instance is shared by the whole process, so values from an earlier test are
        // dropped before this run's are set.
        config->clear();
        config->setKey(QStringLiteral("window-key"));
        config->setProductCode(QStringLiteral("P1"));
        config->setVersion(QStringLiteral("1.0"));
        config->setSingleMode(true);
        config->setSilent(false);
        config->setHost(server.httpUrl() + QStringLiteral("/api"));
        config->setPublicKeyFile(QStringLiteral(VE_TEST_PUBLIC_KEY));

        QGuiApplication::setQuitOnLastWindowClosed(false);  // as the program entry has it
        Vellora::Service service;
        SingleAppDialog window;
        window.init(&service, false, false);

        QTimer user;
        // Plays the user by polling, because the question is modal and blocks its caller: the
        // timer still fires inside the question's own event loop. The question is handled first,
        // and the window is looked at only on ticks without one.
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (auto* question = qobject_cast<UserNotofication*>(QApplication::activeModalWidget())) {
                question->findChild<QPushButton*>(QString::fromLatin1(answer))->click();
                session.answered = true;
                return;
            }
            if (!window.isVisible())
                return;
            const auto* label = window.findChild<QLabel*>(QStringLiteral("labelProgress"));
            if (label->text() == QLatin1String("Downloading update ..."))
                session.sawProgress = true;
            auto* button = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
            if (button->isVisible() && button->text() == QLatin1String("Close")) {
                // Noted before the click, since the click may end the run.
                session.closed = true;
                button->click();
            }
        });
        // The timer runs before the check starts, so a question raised at any point of the check
        // finds a user to answer it.
        user.start(10);
        service.checkForUpdates();
        // The value given to the application's exit is the run's code, which the tests compare
        // with 0 or 103.
        return QApplication::exec();
    }

    // Gives an empty string when the script left no file, which is how the refusal test sees that
    // nothing was installed.
    static QString installed()
    {
        QFile file(QDir::homePath() + QStringLiteral("/installed.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
};

TEST_F(SingleUpdateRun, TheUserInstallsSeesProgressAndCloses)
{
    // The slow package is needed for sawProgress; the tests with a fast one make no claim about
    // it.
    UpdateServer server(scenario(2, true));
    UserSession session;
    EXPECT_EQ(run(server, session), 0);
    EXPECT_TRUE(session.answered);
    EXPECT_TRUE(session.sawProgress);
    EXPECT_TRUE(session.closed);
    EXPECT_EQ(installed(), QStringLiteral("installed 2.0"));
}

TEST_F(SingleUpdateRun, AType1UpdateEndsWithoutClose)
{
    UpdateServer server(scenario(1, false));
    UserSession session;
    EXPECT_EQ(run(server, session), 0);
    EXPECT_TRUE(session.answered);
    EXPECT_FALSE(session.closed);
    EXPECT_EQ(installed(), QStringLiteral("installed 2.0"));
}

TEST_F(SingleUpdateRun, RefusingTheQuestionDownloadsNothing)
{
    UpdateServer server(scenario(2, false));
    UserSession session;
    EXPECT_EQ(run(server, session, "pshNo"), 103);
    EXPECT_TRUE(session.answered);
    // Asks the server itself, as a package downloaded but not run would leave no installed.txt
    // either.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/packages/pkg.sh")).size(), 0);
    EXPECT_TRUE(installed().isEmpty());
}

}  // namespace
