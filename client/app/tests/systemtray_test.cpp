// The tray icon as the user meets it: a real icon window in a tray host, its
// context menu, its balloon and its tool tip.
#include "systemtray.h"
#include "testdeadline.h"

#include "parameters/config.h"
#include "fetch/localfile.h"
#include "testimages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

using Vellora::Config;
using Vellora::SystemTray;

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares the resource's initialiser
// itself; inside a namespace that declaration would name a function that does not exist and the
// link would fail.
static void registerResources()
{
    Q_INIT_RESOURCE(veclient);
}

namespace {

// shows() allows each channel to be off by less than 24, so the colours compared here must lie
// further apart than that. Red is 224 away in the red channel alone, and Qt::blue (0, 0, 255) is
// 31, 111 and 55 away.
const QColor kCompiledInBlue(31, 111, 200);
const QString kIconUrl = QStringLiteral("https://updates.example/icons/pen.png");

// Matches by the class name in the meta-object, which also reaches Qt's private widget classes
// that have no public header. The first match wins, so a second widget of the same class would
// make the answer arbitrary.
QWidget* topLevel(const char* className, bool visibleOnly)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits(className) && (!visibleOnly || widget->isVisible()))
            return widget;
    }
    return nullptr;
}

// The lambda stores its latest search result in found while qWaitFor() keeps events running, so
// the widget returned is the one seen in the successful round. Null means that the deadline
// passed.
QWidget* waitForTopLevel(const char* className)
{
    QWidget* found = nullptr;
    return QTest::qWaitFor([&] { return (found = topLevel(className, true)) != nullptr; }, testDeadlineMs()) ? found
                                                                                                             : nullptr;
}

// A separator becomes "--", so positions in this list are also positions in menu->actions().
QStringList entryTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

class Tray : public testing::Test
{
protected:
    static void SetUpTestSuite() { registerResources(); }

    // Config is one instance for the whole process, so it is cleared first and then given the
    // defaults of these tests: single mode, no main icon, a product with an icon address. A test
    // that wants otherwise changes it before showTray().
    void SetUp() override
    {
        Config* config = Config::Instance();
        config->clear();
        config->setKey(QStringLiteral("tray-key"));
        config->setMainIcon(QString());
        config->setVersion(QStringLiteral("1.0"));
        Vellora::Product product;
        product.setName(QStringLiteral("Pen Tablet"));
        product.setIconUrl(kIconUrl);
        config->setProduct(product);
        setSingleMode(true);
    }

    void TearDown() override
    {
        tray.reset();
        QToolTip::hideText();
    }

    static void setSingleMode(bool single) { Config::Instance()->setSingleMode(single); }

    // The tray of a -check result, shown with a balloon.
    SystemTray& showTray(int result = 3)
    {
        // A tray from an earlier call is destroyed by this assignment, after the new one has been
        // built. A test may therefore call showTray() in a loop.
        tray = std::make_unique<SystemTray>();
        tray->actionsBasedOnReturn(result);
        tray->showMessage(QStringLiteral("Updates are available."));
        return *tray;
    }

    // Hidden menus count, since the tests never open the menu: they read its actions and trigger
    // them directly.
    static QMenu* menu() { return qobject_cast<QMenu*>(topLevel("QMenu", false)); }
    // QSystemTrayIconSys is the private widget with which Qt puts an icon into an X tray. It is
    // waited for because the tray host has to take it in first.
    static QWidget* iconWindow() { return waitForTopLevel("QSystemTrayIconSys"); }

    std::unique_ptr<SystemTray> tray;
};

TEST_F(Tray, SingleModeMenuEntriesFollowTheCheckResult)
{
    // Results 1, 2 and 3 look like two bits, but 7 has both of them set and still enables neither
    // entry, so the values count as a whole.
    const struct
    {
        int result;
        bool launch;
        bool messages;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {7, false, false}};
    for (const auto& c : cases) {
        showTray(c.result);
        const QList<QAction*> entries = menu()->actions();
        ASSERT_EQ(entryTexts(menu()), (QStringList{"Launch Update Client", "Read Messages", "--", "Close"}));
        EXPECT_EQ(entries.at(0)->isEnabled(), c.launch) << c.result;
        EXPECT_EQ(entries.at(1)->isEnabled(), c.messages) << c.result;
        // Close is entry 3 because the separator takes position 2.
        EXPECT_TRUE(entries.at(3)->isEnabled()) << c.result;
    }
}

TEST_F(Tray, ManagerModeHasNoMessagesEntryNoToolTipAndTheCompiledInPicture)
{
    setSingleMode(false);
    // The product's red picture is put where a download would leave it, so its absence from the
    // icon shows that manager mode passes it over, not that it was missing.
    ASSERT_TRUE(writeSolidImage(Vellora::LocalFile::getDownloadLocation(kIconUrl), Qt::red));
    showTray(1);
    EXPECT_EQ(entryTexts(menu()), (QStringList{"Launch Update Client", "--", "Close"}));
    EXPECT_TRUE(menu()->actions().at(0)->isEnabled());
    QWidget* icon = iconWindow();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->toolTip().isEmpty());
    EXPECT_TRUE(shows(icon, kCompiledInBlue));
    EXPECT_FALSE(shows(icon, Qt::red));
}

TEST_F(Tray, SingleModeShowsTheProductToolTipBalloonAndIcon)
{
    ASSERT_TRUE(writeSolidImage(Vellora::LocalFile::getDownloadLocation(kIconUrl), Qt::red));
    showTray();
    QWidget* icon = iconWindow();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Pen Tablet 1.0"));
    EXPECT_TRUE(shows(icon, Qt::red));

    // QBalloonTip is Qt's own balloon widget. Its title and message are child labels, whose order
    // and number the test leaves open by only asking whether each text is among them.
    QWidget* balloon = waitForTopLevel("QBalloonTip");
    ASSERT_NE(balloon, nullptr);
    QStringList texts;
    for (const QLabel* label : balloon->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Pen Tablet"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Updates are available."))) << texts.join('|').toStdString();
}

TEST_F(Tray, APictureThatGivesNoImageMakesWayForTheCompiledInOne)
{
    const QString emptyFile = QDir::temp().filePath(QStringLiteral("empty.png"));
    // Opening for writing creates the file, and the temporary QFile closes it at once with nothing
    // in it. This gives a picture that exists but cannot be decoded, unlike the missing path
    // below.
    QFile(emptyFile).open(QIODevice::WriteOnly);
    const QString blueFile = QDir::temp().filePath(QStringLiteral("blue.png"));
    ASSERT_TRUE(writeSolidImage(blueFile, Qt::blue));
    // A main icon that fails leads straight to the compiled-in picture: in the "main icon missing"
    // row the red product icon is present and must still not appear.
    const struct
    {
        const char* name;
        bool single;
        QString mainIcon;
        bool productIconPresent;
        QColor expected;
    } cases[] = {
        {"product icon not downloaded", true, QString(), false, kCompiledInBlue},
        {"main icon missing", true, QStringLiteral("/no/such/icon.png"), true, kCompiledInBlue},
        {"main icon empty", false, emptyFile, false, kCompiledInBlue},
        {"main icon wins over the product's", true, blueFile, true, Qt::blue},
        {"manager mode with a main icon", false, blueFile, false, Qt::blue},
    };
    const QString productIcon = Vellora::LocalFile::getDownloadLocation(kIconUrl);
    for (const auto& c : cases) {
        setSingleMode(c.single);
        Config::Instance()->setMainIcon(c.mainIcon);
        // The file outlives a round, so without this a row with no product icon would find the red
        // one of the row before.
        QFile::remove(productIcon);
        if (c.productIconPresent) {
            ASSERT_TRUE(writeSolidImage(productIcon, Qt::red));
        }
        showTray();
        QWidget* icon = iconWindow();
        ASSERT_NE(icon, nullptr) << c.name;
        EXPECT_TRUE(shows(icon, c.expected)) << c.name;
        EXPECT_FALSE(shows(icon, Qt::red)) << c.name;
        // The old icon window has to go before the next round, or iconWindow() could return it and
        // its picture would be judged against the wrong row.
        tray.reset();
    }
}

TEST_F(Tray, TheBalloonAndTheLaunchEntryLaunchTheClient)
{
    showTray();
    QSignalSpy client(tray.get(), &Vellora::SystemTray::launchClient);
    QSignalSpy messages(tray.get(), &Vellora::SystemTray::launchMessages);
    QWidget* balloon = waitForTopLevel("QBalloonTip");
    ASSERT_NE(balloon, nullptr);
    QTest::mouseClick(balloon, Qt::LeftButton);
    EXPECT_EQ(client.count(), 1);

    // The first launch came from the balloon, so this one raises the count to 2. The messages
    // entry must then leave it there.
    menu()->actions().at(0)->trigger();
    EXPECT_EQ(client.count(), 2);
    menu()->actions().at(1)->trigger();
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(client.count(), 2);
}

TEST_F(Tray, ADoubleClickOnTheIconLaunchesTheClientASingleClickDoesNot)
{
    showTray();
    QWidget* icon = iconWindow();
    ASSERT_NE(icon, nullptr);
    // A click on the icon while the balloon shows counts as a click on the
    // balloon and takes the balloon away.
    QTest::mouseClick(icon, Qt::LeftButton);
    // Created after the first click, so that the launch which a click on the balloon causes is not
    // counted.
    QSignalSpy client(tray.get(), &Vellora::SystemTray::launchClient);
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(client.count(), 0);
    QTest::mouseDClick(icon, Qt::LeftButton);
    EXPECT_EQ(client.count(), 1);
}

TEST_F(Tray, CloseEndsTheEventLoopWithZero)
{
    showTray();
    QAction* close = menu()->actions().last();
    // A zero timer fires only once the event loop runs, so Close is triggered inside exec() and
    // has a loop to end.
    QTimer::singleShot(0, close, &QAction::trigger);
    QTimer::singleShot(30000, [] { QCoreApplication::exit(-1); });  // Close did nothing
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(Tray, EntriesComeFromTheCatalogue)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/translations/veclient_de")));
    // The catalogue goes in before the tray is built, and the texts are copied out before it is
    // removed, so the comparison does not depend on how the menu reacts to the removal.
    QCoreApplication::installTranslator(&german);
    showTray();
    const QStringList texts = entryTexts(menu());
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(texts, (QStringList{"Update-Client starten", "Nachrichten lesen", "--", "Schließen"}));
}

}  // namespace
