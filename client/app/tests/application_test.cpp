/*
 * Tests the application object: the texts of the run codes, the end of a -check run, the splash
 * screen, and what goes away with the object. The -check tests run the real event loop and compare
 * its exit code, so afterCheck has to end that loop. Config is one instance for the whole process
 * and keeps what a test has set, so the tests set or clear what they depend on.
 */
#include "application.h"
#include "fetch/downloader.h"
#include "parameters/config.h"
#include "run/runcodes.h"
#include "service/vellora_service.h"
#include "testdeadline.h"
#include "updateserver.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using Vellora::Config;

// The table spells out numbers and texts instead of using the constants, so a change to either
// shows up here. The last two rows, 1 and -1, have no text of their own: they must come out as
// unknown errors that still carry their number.
TEST(RunCodes, EveryCodeHasItsText)
{
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {0, "Success (0)"},
        {101, "No Updates/Messages available (101)"},
        {102, "Wrong parameter passed (102)"},
        {103, "Process canceled by user (103)"},
        {104, "Failed to execute the update (104)"},
        {105, "The update process crashed (105)"},
        {106, "Failed to launch the update command (106)"},
        {107, "Download error (107)"},
        {108, "Couldn't get administrative rights (108)"},
        {109, "Download mode (-download) needs to be finshed before execution is started (109)"},
        {110, "Register a product first (110)"},
        {111, "Vellora API returned error (111)"},
        {112, "Another instance of veclient has been launched (112)"},
        {113, "Timeout was reached (113)"},
        {114, "Untrusted data. Check for malware, or verify your proxy settings (114)"},
        {115, "Failed to verify the binary checksum (115)"},
        {116, "Binary signature is invalid. The update is untrusted (116)"},
        {117, "Unknown error (117)"},
        {118, "Failed to connect to server (118)"},
        {1, "Unknown error (1)"},
        {-1, "Unknown error (-1)"},
    };
    Vellora::Application application;
    for (const auto& c : cases)
        EXPECT_EQ(application.errorCodeToString(c.code), QString::fromLatin1(c.text)) << c.code;
}

namespace {

// A single-mode -check whose answer holds one update and one message.
class CheckAnswer : public testing::Test
{
protected:
    void SetUp() override
    {
        // Config may still hold another test's answer, so it is cleared before the update and the
        // message go in. Silent and tray are both off here; a test switches on what it needs.
        Config* config = Config::Instance();
        config->clear();
        config->setKey(QStringLiteral("answer-key"));
        config->setSingleMode(true);
        config->setSilent(false);
        config->setSystemTray(false);
        Vellora::Product product;
        product.setName(QStringLiteral("Pen Tablet"));
        config->setProduct(product);
        Vellora::Update update;
        update.setCode(QStringLiteral("U-answer"));
        config->addUpdate(update);
        Vellora::Message message;
        message.setCode(QStringLiteral("M-answer"));
        config->addMessage(message);
    }
};

}  // namespace

// A silent run shows no window, so it builds none, nor loads what windows need.
TEST_F(CheckAnswer, SilentEndsWithTheResultAtOnceAndBuildsNoWindow)
{
    Config::Instance()->setSilent(true);
    // Taken before the application is built, so that a window made by its constructor would count
    // as well.
    const QWidgetList before = QApplication::topLevelWidgets();
    Vellora::Application application;
    application.setMode(QStringLiteral("-check"));
    // The zero timer fires once exec is running; an exit called before exec would have no loop to
    // end.
    QTimer::singleShot(0, &application, &Vellora::Application::afterCheck);
    // 3 is the result expected for an answer with both an update and a message.
    EXPECT_EQ(QApplication::exec(), 3);
    EXPECT_EQ(QApplication::topLevelWidgets(), before);
}

TEST_F(CheckAnswer, OtherwiseAMessageBoxTellsTheUserFirst)
{
    Vellora::Application application;
    QString title;
    QString text;
    QTimer clicker;
    // The message box is modal and holds up afterCheck until it is answered. Its own event loop
    // still serves timers, so this one looks every 20 ms for the box and presses Ok on the user's
    // behalf.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The first ticks may come before the box is open; a later one finds it.
        if (!box)
            return;
        // Copied before the click, since the box may be gone after it.
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    clicker.start(20);
    QTimer::singleShot(0, &application, &Vellora::Application::afterCheck);
    EXPECT_EQ(QApplication::exec(), 3);
    EXPECT_EQ(title, QStringLiteral("Pen Tablet"));
    EXPECT_EQ(text, QStringLiteral("There are updates and messages available"));
}

namespace {

// Null means that no splash screen is visible; a hidden one that still exists is passed over.
QSplashScreen* shownSplashScreen()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* splash = qobject_cast<QSplashScreen*>(widget); splash && splash->isVisible())
            return splash;
    }
    return nullptr;
}

}  // namespace

TEST(SplashScreen, ShowsItsTextUntilTheAnswerIsIn)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("splash.png"));
    QImage picture(120, 80, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    // Without the file on disk, the checks below would say nothing about the splash screen.
    ASSERT_TRUE(picture.save(image));
    Config::Instance()->setSplashScreen(image);

    Vellora::Application application;
    Vellora::Service service;
    application.showSplashScreen(&service, QStringLiteral("-messages"));
    QSplashScreen* splash = shownSplashScreen();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->message(), QStringLiteral("Checking for messages ..."));
    // The size of the picture drawn above shows that the splash came from this file.
    EXPECT_EQ(splash->pixmap().size(), QSize(120, 80));
    // Emitted by hand, so the test needs neither a request nor a server to end the wait.
    emit service.done();
    EXPECT_EQ(shownSplashScreen(), nullptr);

    application.showSplashScreen(&service, QStringLiteral("-update"));
    // Asserted, because the next line dereferences the result.
    ASSERT_NE(shownSplashScreen(), nullptr);
    EXPECT_EQ(shownSplashScreen()->message(), QStringLiteral("Checking for updates ..."));
    // The other signal that has to take the splash away; the first round used done.
    emit service.doneManager();
    EXPECT_EQ(shownSplashScreen(), nullptr);
    // The configuration outlives this test, and the path would point into a temporary directory
    // that is about to be deleted.
    Config::Instance()->setSplashScreen(QString());
}

TEST(SplashScreen, NoImageNoSplash)
{
    Config::Instance()->setSplashScreen(QString());
    Vellora::Application application;
    Vellora::Service service;
    application.showSplashScreen(&service, QStringLiteral("-update"));
    EXPECT_EQ(shownSplashScreen(), nullptr);
}

// A run's end deletes the application object after the event loop, where a
// deletion left for later never comes: the update-server client must go with
// it, its network parts at once, even with a download on its way, so that
// no network thread goes on while Qt is taken down.
TEST(ApplicationEnd, TakesTheServiceAndItsNetworkPartsWithIt)
{
    // The product icon arrives a byte every ten seconds: still on its way.
    const QJsonObject reply{{"match", QJsonObject{{"productCode", "P1"}}},
                            {"product", QJsonObject{{"code", "P1"}, {"name", "Pen"}, {"image", "{base}/icons/P1.png"}}},
                            {"version", QJsonObject{{"code", "V10"}, {"name", "1.0"}, {"version", "1.0"}}},
                            {"updates", QJsonArray{}},
                            {"messages", QJsonArray{}}};
    const QJsonObject held{{"slow", QJsonObject{{"chunkBytes", 1}, {"intervalSeconds", 10}}}};
    UpdateServer server(QJsonObject{{"replies", QJsonArray{reply}}, {"icons", QJsonObject{{"P1.png", held}}}});
    Config* config = Config::Instance();
    config->clear();
    config->setKey(QStringLiteral("end-key"));
    config->setSingleMode(true);
    config->setProductCode(QStringLiteral("P1"));
    config->setVersion(QStringLiteral("1.0"));
    config->setHost(server.httpUrl() + QStringLiteral("/api"));
    config->setPublicKeyFile(QStringLiteral(VE_TEST_PUBLIC_KEY));

    auto application = std::make_unique<Vellora::Application>();
    // Not held by a smart pointer: the checks at the end expect the application to delete it.
    auto* service = new Vellora::Service;
    application->setService(service);
    service->checkForUpdates();
    // Once the server has seen the icon request, a download is certain to be under way when the
    // application is deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/icons/P1.png")).isEmpty(); },
                                testDeadlineMs()));

    // A QPointer becomes null when its object is destroyed, so it can be asked after the deletion,
    // where a plain pointer would dangle.
    const QPointer<Vellora::Service> serviceLeft = service;
    const QPointer<QNetworkAccessManager> managerLeft = service->findChild<QNetworkAccessManager*>();
    const QPointer<Vellora::Downloader> iconDownloaderLeft = service->findChild<Vellora::Downloader*>();
    // Both must exist beforehand, or the null checks at the end would pass without anything having
    // been deleted.
    ASSERT_TRUE(managerLeft);
    ASSERT_TRUE(iconDownloaderLeft);
    // No event loop runs between this line and the checks, so an object merely handed to
    // deleteLater would still exist and fail them.
    application.reset();
    EXPECT_TRUE(serviceLeft.isNull());
    EXPECT_TRUE(managerLeft.isNull());
    EXPECT_TRUE(iconDownloaderLeft.isNull());
}
