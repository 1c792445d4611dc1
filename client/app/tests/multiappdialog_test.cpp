// The update manager on the offscreen platform, driven as a user drives it,
// against the real update server and real install commands.
#include "casename.h"
#include "parameters/config.h"
#include "fetch/downloader.h"
#include "fetch/localfile.h"
#include "multiappdialog.h"
#include "store/settings.h"
#include "updateserver.h"
#include "service/vellora_service.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Vellora::Config;

namespace {

// In milliseconds: waitFor gives up after one minute. Waits end as soon as their condition holds,
// so a passing test doesn't spend this time.
constexpr int kWaitMs = 60000;  // only a guard against a hang

// Scripts reach the same place through $HOME, so marker files written here are seen by a running
// install command, and files it writes can be read back.
QString home(const QString& name)
{
    return QDir::homePath() + QLatin1Char('/') + name;
}

// A package as the update server's scenario holds it. The body's length counts: the sizes in the
// tree are those of the whole text, first line and closing newline included.
QJsonObject script(const QString& body)
{
    return QJsonObject{{"content", "#!/bin/sh\n" + body + "\n"}};
}

// Appends its update's code to installed.txt.
const QJsonObject kInstall = script(QStringLiteral("echo \"$1\" >> \"$HOME/installed.txt\""));

// One offered update. The command line makes /bin/sh run the downloaded package with the update's
// code as $1, which is how one script can serve several updates and still leave a trace of each.
// Type 2 moves the product's stored version on after the install; type 1, the default, does not.
QJsonObject update(const QString& code, const QString& version, const QString& package, int type = 1)
{
    return QJsonObject{
        {"title", "Pen " + version},
        {"code", code},
        {"type", type},
        {"description", "<p>Notes of " + version + "</p>"},
        {"command", "/bin/sh"},
        {"commandline", "[VE_FILE] [VE_UP_CODE]"},
        {"target", QJsonObject{{"code", "V" + version}, {"name", "Pen " + version}, {"version", version}}},
        {"package", package}};
}

// Takes the object by value, so shared ones such as kInstall stay as they are. An existing key is
// replaced: this is how a reply gets a narrower "match".
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

// One answer of the scenario, given for requests about productCode. It has no productVersion in
// its match, so it isn't tied to the version the product has reached.
QJsonObject reply(const QString& productCode, const QString& productName, const QJsonArray& updates)
{
    return QJsonObject{{"match", QJsonObject{{"productCode", productCode}}},
                       {"product", QJsonObject{{"code", productCode}, {"name", productName}}},
                       {"version", QJsonObject{{"code", "V10"}, {"name", "1.0"}, {"version", "1.0"}}},
                       {"updates", updates},
                       {"messages", QJsonArray{}}};
}

// Pen Tablet offers 2.0 and 1.5, Touch Frame one update of type 2.
QJsonObject twoProducts(const QJsonObject& penPackage = kInstall)
{
    // The newer update comes first on purpose, so that a tree with 1.5 on top shows sorting and
    // not the order of the answer. Both Pen updates share pen.sh, so a changed penPackage affects
    // U15 and U20 but not T3.
    return QJsonObject{{"replies", QJsonArray{reply("P1", "Pen Tablet",
                                                    {update("U20", "2.0", "pen.sh"), update("U15", "1.5", "pen.sh")}),
                                              reply("P2", "Touch Frame", {update("T3", "3.0", "frame.sh", 2)})}},
                       {"packages", QJsonObject{{"pen.sh", penPackage}, {"frame.sh", kInstall}}}};
}

// The codes installed so far, one a line in the order the commands ran, without the last newline.
// Empty when no command has written the file yet.
QString installed()
{
    QFile file(home(QStringLiteral("installed.txt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Reads below the group of the current key, so Config must already hold the key of the run, as it
// does after start(). A missing entry gives an invalid QVariant; tests use isValid() to tell
// "nothing recorded" from a recorded 0 or false.
QVariant stored(const QString& key)
{
    return Vellora::Settings().value(Config::Instance()->getKeyHashed() + QLatin1Char('/') + key);
}

// Each test gets an emptied store, its own server, service and window, and a timer standing in for
// the user at modal boxes. A test starts a run with startShown() or runSilent(), works the real
// buttons and rows, and compares the tree, the store, installed.txt and the run code. Config is
// one object for the whole process, so start() clears it before filling it.
class UpdateManager : public testing::Test
{
protected:
    UpdateManager()
    {
        // The home is the process's: what an earlier test installed or stored goes.
        Vellora::Settings().clear();
        // The two marker files steer scripts: a "failed" left behind would let a package meant to
        // fail once install at once, and a "go" left behind would let a waiting one run straight
        // through.
        for (const char* name : {"installed.txt", "failed", "go"})
            QFile::remove(home(QString::fromLatin1(name)));
        // Otherwise Qt may end the event loop with 0 as the last window closes, and exec() would
        // not return the result that close() and runSilent() compare.
        QGuiApplication::setQuitOnLastWindowClosed(false);  // as the program entry has it
        // A modal box is answered with OK and its text kept.
        QObject::connect(&user, &QTimer::timeout, [this] {
            // A modal box runs an event loop of its own inside the code that opened it. The timer
            // still fires there, so the click comes from within and lets the blocked call go on.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Kept before the click. Tests read this list both for the wording and, when it is
                // empty, as the sign that no box came up.
                boxTexts << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        user.start(10);
    }

    // A run asking about P1 and P2 1.0 (manager mode) or P1 1.0 alone.
    void start(const QJsonObject& scenario, bool singleMode = false, bool silent = false)
    {
        // The server comes first because the host set below is made from its address.
        server = std::make_unique<UpdateServer>(scenario);
        Config* config = Config::Instance();
        config->clear();
        config->setKey(QStringLiteral("manager-key"));
        config->setSingleMode(singleMode);
        config->setSilent(silent);
        config->setProductCode(QStringLiteral("P1"));
        config->setVersion(QStringLiteral("1.0"));
        config->setHost(server->httpUrl() + QStringLiteral("/api"));
        config->setPublicKeyFile(QStringLiteral(VE_TEST_PUBLIC_KEY));
        // In single mode the run asks about the one product set above; only manager mode goes
        // through registered configurations.
        if (!singleMode)
            registerProductsOf(scenario);
        window = std::make_unique<MultiAppDialog>();
        // The window must have the service before the check starts, or it could not show the
        // answer.
        window->init(&service);
        service.checkForUpdates();
    }

    // Version 1.0 of every product the scenario answers for, as registered.
    static void registerProductsOf(const QJsonObject& scenario)
    {
        QStringList productCodes;
        for (const QJsonValue& answer : scenario.value(QStringLiteral("replies")).toArray()) {
            const QString productCode = answer[QStringLiteral("match")][QStringLiteral("productCode")].toString();
            // Several replies may name the same product, each for another version; the product is
            // still registered only once.
            if (productCodes.contains(productCode))
                continue;
            productCodes << productCode;
            auto* configuration = new Config;  // lives to the end of the process, as in a run
            configuration->setProductCode(productCode);
            configuration->setVersion(QStringLiteral("1.0"));
            Config::Instance()->addConfiguration(configuration);
        }
    }

    // The answer is shown.
    void startShown(const QJsonObject& scenario, bool singleMode = false)
    {
        start(scenario, singleMode);
        // The window stays hidden until the answer has come, so its being visible means the tree
        // is filled.
        waitFor([this] { return window->isVisible(); });
    }

    // A silent run from the answer to its run code.
    int runSilent(const QJsonObject& scenario)
    {
        // Started from inside the loop because a run may end at once, and Qt ignores an exit()
        // made before exec() is running. The captured scenario stays alive, since this function
        // doesn't return until exec() does.
        QTimer::singleShot(0, [&] { start(scenario, false, true); });
        return QApplication::exec();
    }

    // Handles events while it waits, so downloads and install commands go on. On a timeout
    // ASSERT_TRUE leaves only this function; the test is marked as failed but carries on with its
    // next line.
    static void waitFor(const std::function<bool()>& condition) { ASSERT_TRUE(QTest::qWaitFor(condition, kWaitMs)); }

    // Looks a child up by type and object name, and gives null when either doesn't match. The
    // callers below use the result unchecked, so renaming a widget in the window means changing
    // its name here too.
    template <typename T>
    T* widget(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QTreeWidget* tree() const { return widget<QTreeWidget>("treeUpdate"); }
    QString title() const { return widget<QLabel>("labelTitle")->text(); }
    QString progress() const { return widget<QLabel>("labelProgress")->text(); }
    QPushButton* install() const { return widget<QPushButton>("pshUpdate"); }
    QPushButton* check() const { return widget<QPushButton>("pshCheck"); }

    // The tree as texts, children indented.
    QStringList rows() const
    {
        QStringList texts;
        // Walks parents before their children and includes hidden rows, so the "Ignored" group is
        // listed even while it is empty and hidden; tests check isHidden() separately.
        for (QTreeWidgetItemIterator it(tree()); *it; ++it)
            texts << ((*it)->parent() ? QStringLiteral("  ") : QString()) + (*it)->text(0);
        return texts;
    }

    // The row whose text is text, or begins with text and the size.
    QTreeWidgetItem* row(const QString& text) const
    {
        // "Pen 1.5" finds "Pen 1.5 (Size: 45)" but not "Pen Tablet: Pen 1.5 (Size: 45)", the form
        // it has in the ignored group, because the match is made at the start. The first hit in
        // tree order wins, null if there is none. A rebuild of the tree makes an earlier result
        // stale.
        for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
            const QString shown = (*it)->text(0);
            if (shown == text || shown.startsWith(text + QStringLiteral(" (Size: ")))
                return *it;
        }
        return nullptr;
    }

    void installAndWaitForTheEnd()
    {
        install()->click();
        waitUntilTheLoopStops();
    }

    // Check shows again when the loop stops or ends.
    void waitUntilTheLoopStops()
    {
        // True at once while either button shows, so this works only after a click that has
        // already hidden both. Cases that end with neither button back must wait for something
        // else.
        waitFor([this] { return check()->isVisible() || install()->isVisible(); });
    }

    // Opens the context menu on the row and chooses its entry; the entry's
    // text, or nothing when no menu opened.
    QString chooseFromMenu(QTreeWidgetItem* item, const std::function<void()>& whileOpen = {})
    {
        tree()->setCurrentItem(item);
        QString entry;
        QTimer opener;  // goes with this call when no menu opens
        // Armed before the menu is asked for, because an open menu blocks contextMenu() in its own
        // loop; the timer fires in there and plays the user.
        opener.setSingleShot(true);
        QObject::connect(&opener, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            entry = menu->actions().first()->text();
            // Runs with the menu still up and before the choice, so a test can change the tree
            // beneath an open menu.
            if (whileOpen)
                whileOpen();
            // Nothing is selected when the menu opens: Down goes to the first entry, Return
            // chooses it.
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        opener.start(0);
        window->contextMenu(tree()->visualItemRect(item).center());
        QApplication::processEvents();  // the deferred rebuild
        return entry;
    }

    // Close ends the run with the window's result.
    int close()
    {
        // The click is queued so that it happens inside exec(); an exit before the loop runs would
        // be lost. The tests expect 101 for nothing offered, 103 for updates left uninstalled, 104
        // for a failed or crashed command, 106 for one that can't start, 116 for a bad signature
        // and 0 after success.
        QTimer::singleShot(0, [this] { widget<QPushButton>("pshClose")->click(); });
        return QApplication::exec();
    }

    static QColor colour(const QTreeWidgetItem* item) { return item->foreground(0).color(); }

    // All three signs together: the row can't be ticked or selected again, so a later click on
    // Install passes it over. Green stands for installed, red for failed.
    static bool takenOut(const QTreeWidgetItem* item, const char* colourName)
    {
        return colour(item) == QColor(QLatin1String(colourName)) && item->checkState(0) == Qt::Unchecked
               && item->flags() == Qt::NoItemFlags;
    }

    // Members are destroyed in reverse order, so the window goes before the server and the service
    // it was given. Keep the service above the window.
    Vellora::Service service;
    std::unique_ptr<UpdateServer> server;
    std::unique_ptr<MultiAppDialog> window;
    QTimer user;
    QStringList boxTexts;
};

// The tree.

TEST_F(UpdateManager, TwoProductsOldestUpdateFirstAndTheFirstSelected)
{
    startShown(twoProducts());
    // 45 is the byte count of kInstall: 10 for the first line with its newline, 34 for the echo
    // command and 1 for the closing newline.
    EXPECT_EQ(rows(), (QStringList{"Pen Tablet", "  Pen 1.5 (Size: 45)", "  Pen 2.0 (Size: 45)", "Touch Frame",
                                   "  Pen 3.0 (Size: 45)", "Ignored"}));
    // The group comes after the products, here at index 2, and is hidden as long as nothing is
    // ignored.
    EXPECT_TRUE(tree()->topLevelItem(2)->isHidden());
    EXPECT_EQ(tree()->selectedItems(), QList<QTreeWidgetItem*>{row("Pen 1.5")});
    EXPECT_EQ(widget<QTextBrowser>("textBrowser")->toPlainText(), QStringLiteral("Notes of 1.5"));
    EXPECT_EQ(title(), QStringLiteral("There are 3 new software updates available"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Software Update Manager"));
    EXPECT_FALSE(check()->isVisible());
    EXPECT_TRUE(install()->isEnabled());
    // Read into the configurations, the two replies' documents are gone.
    EXPECT_TRUE(service.findChildren<Vellora::XmlParser*>().isEmpty());
    // Closed with updates on offer and none installed.
    EXPECT_EQ(close(), 103);
}

TEST_F(UpdateManager, IgnoringAndUnignoringMoveTheRowAndAreStored)
{
    startShown(twoProducts());
    EXPECT_EQ(chooseFromMenu(row("Pen 1.5")), QStringLiteral("Ignore update"));
    EXPECT_EQ(stored(QStringLiteral("Update/U15/Ignore")).toBool(), true);
    EXPECT_EQ(rows(), (QStringList{"Pen Tablet", "  Pen 2.0 (Size: 45)", "Touch Frame", "  Pen 3.0 (Size: 45)",
                                   "Ignored", "  Pen Tablet: Pen 1.5 (Size: 45)"}));
    // No check state at all, which differs from Unchecked: an ignored row has no box to tick. It
    // also leaves the count in the title, which goes from 3 to 2.
    EXPECT_EQ(row("Pen Tablet: Pen 1.5 (Size: 45)")->data(0, Qt::CheckStateRole), QVariant());
    EXPECT_EQ(title(), QStringLiteral("There are 2 new software updates available"));

    EXPECT_EQ(chooseFromMenu(row("Pen Tablet: Pen 1.5 (Size: 45)")), QStringLiteral("Don't ignore update"));
    EXPECT_EQ(stored(QStringLiteral("Update/U15/Ignore")).toBool(), false);
    // Two products, three updates and the group again, as before the update was ignored.
    EXPECT_EQ(rows().size(), 6);
    EXPECT_TRUE(tree()->topLevelItem(2)->isHidden());

    // No menu for a product row, nor for a mandatory update.
    EXPECT_EQ(chooseFromMenu(row("Touch Frame")), QString());
}

TEST_F(UpdateManager, AMandatoryUpdateGetsNoMenu)
{
    QJsonObject scenario = twoProducts();
    scenario["replies"] =
        QJsonArray{reply("P1", "Pen Tablet", {with(update("U15", "1.5", "pen.sh"), "mandatory", true)})};
    startShown(scenario);
    EXPECT_EQ(chooseFromMenu(row("Pen 1.5")), QString());
    // Not even a false is stored, so the menu left no trace.
    EXPECT_FALSE(stored(QStringLiteral("Update/U15/Ignore")).isValid());
}

TEST_F(UpdateManager, NothingOfferedEndsWith101)
{
    startShown(QJsonObject{{"replies", QJsonArray{reply("P1", "Pen Tablet", {}), reply("P2", "Touch Frame", {})}}});
    // A product without updates gets no row, which puts the hidden group at index 0.
    EXPECT_EQ(rows(), QStringList{"Ignored"});
    EXPECT_TRUE(tree()->topLevelItem(0)->isHidden());
    EXPECT_EQ(title(), QStringLiteral("Your software is up to date"));
    EXPECT_FALSE(install()->isEnabled());
    EXPECT_EQ(close(), 101);
}

TEST_F(UpdateManager, UncheckingEveryRowDisablesInstall)
{
    startShown(twoProducts());
    for (const char* text : {"Pen 1.5", "Pen 2.0", "Pen 3.0"})
        row(QString::fromLatin1(text))->setCheckState(0, Qt::Unchecked);
    // Install follows the ticks: it goes off with the last one and comes back with the first.
    EXPECT_FALSE(install()->isEnabled());
    row(QStringLiteral("Pen 2.0"))->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(install()->isEnabled());
}

TEST_F(UpdateManager, ALanguageChangeResetsTheTitle)
{
    startShown(twoProducts(), true);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pen Tablet - Update Manager"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers before it returns, so the title can be compared right away without
    // waiting.
    QApplication::sendEvent(window.get(), &change);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Software Update Manager"));
}

TEST_F(UpdateManager, SingleModeCheckSendsOneRequestAndShowsTheNewAnswer)
{
    QJsonObject scenario = twoProducts();
    const QJsonObject afterInstall =
        with(reply("P1", "Pen Tablet", {}), "match", QJsonObject{{"productCode", "P1"}, {"productVersion", "2.0"}});
    // The reply for version 2.0 stands before the general one. At 1.0 only the general one fits
    // and offers U20; as that is of type 2, installing it moves the product to 2.0, and the next
    // request gets the empty list.
    scenario["replies"] = QJsonArray{afterInstall, reply("P1", "Pen Tablet", {update("U20", "2.0", "pen.sh", 2)})};
    startShown(scenario, true);
    EXPECT_TRUE(check()->isVisible());
    installAndWaitForTheEnd();
    EXPECT_EQ(installed(), QStringLiteral("U20"));

    // Counted here rather than assumed, so the test checks only what the click on Check adds:
    // exactly one request.
    const int requestsBefore = server->requestsTo(QStringLiteral("/api")).size();
    check()->click();
    waitFor([this] { return title() == QLatin1String("Your software is up to date"); });
    const QJsonArray requests = server->requestsTo(QStringLiteral("/api"));
    ASSERT_EQ(requests.size(), requestsBefore + 1);
    EXPECT_TRUE(requests.last()
                    .toObject()
                    .value(QStringLiteral("query"))
                    .toString()
                    .contains(QLatin1String("productVersion=2.0")));
    EXPECT_EQ(rows(), QStringList{"Ignored"});
    EXPECT_FALSE(install()->isVisible());
    EXPECT_EQ(close(), 101);  // Check began anew at 103
}

// The installation loop.

TEST_F(UpdateManager, TwoProductsInstallInTreeOrderAndAreRecorded)
{
    startShown(twoProducts());
    installAndWaitForTheEnd();
    // Tree order: product by product, and within Pen Tablet the older update first, although the
    // answer listed U20 before U15.
    EXPECT_EQ(installed(), QStringLiteral("U15\nU20\nT3"));
    for (const char* text : {"Pen 1.5", "Pen 2.0", "Pen 3.0"})
        EXPECT_TRUE(takenOut(row(QString::fromLatin1(text)), "green")) << text;
    EXPECT_EQ(progress(), QStringLiteral("All updates have been installed successfully"));
    EXPECT_FALSE(install()->isVisible());
    EXPECT_TRUE(check()->isVisible());
    EXPECT_EQ(stored(QStringLiteral("Update/U15/Result")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("Update/T3/Result")).toInt(), 0);
    // The type-2 update moved its own product on, and no other.
    EXPECT_EQ(stored(QStringLiteral("CurrentVersion/P2/Version/Version")).toString(), QStringLiteral("3.0"));
    EXPECT_EQ(stored(QStringLiteral("CurrentVersion/P2/Name")).toString(), QStringLiteral("Touch Frame"));
    EXPECT_FALSE(stored(QStringLiteral("CurrentVersion/P1/Name")).isValid());
    EXPECT_EQ(close(), 0);
}

TEST_F(UpdateManager, AFailedUpdateStopsTheLoopAndInstallGoesOnWithTheNext)
{
    // The first run of the package fails with 3, later ones install.
    const QJsonObject failsOnce =
        script(QStringLiteral("if [ ! -e \"$HOME/failed\" ]; then touch \"$HOME/failed\"; exit 3; fi\necho \"$1\" >> "
                              "\"$HOME/installed.txt\""));
    // U15 and U20 share this package. U15 runs it first, leaves the marker and exits with 3; when
    // U20 runs it the marker is there and it installs.
    startShown(twoProducts(failsOnce));
    installAndWaitForTheEnd();
    EXPECT_TRUE(takenOut(row(QStringLiteral("Pen 1.5")), "red"));
    EXPECT_EQ(progress(), QStringLiteral("Update 'Pen 1.5' failed with error 3"));
    EXPECT_TRUE(install()->isVisible());
    EXPECT_TRUE(check()->isVisible());
    // Pen 2.0 was ticked too, so an empty file shows that the loop stopped at the failure.
    EXPECT_EQ(installed(), QString());
    EXPECT_EQ(stored(QStringLiteral("Update/U15/Result")).toInt(), 3);

    // The failed row is taken out, so this click begins with Pen 2.0 and doesn't try 1.5 again.
    installAndWaitForTheEnd();
    EXPECT_EQ(installed(), QStringLiteral("U20\nT3"));
    EXPECT_EQ(progress(), QStringLiteral("Update 'Pen 1.5' failed with error 3"));
    // The earlier failure decides the result, even though both later updates installed.
    EXPECT_EQ(close(), 104);
}

TEST_F(UpdateManager, ABadSignatureIs116AndThePackageGoes)
{
    QJsonObject scenario = twoProducts();
    scenario["replies"] = QJsonArray{reply(
        "P1", "Pen Tablet", {with(update("U15", "1.5", "pen.sh"), "signature", QString(1024, QLatin1Char('0')))})};
    startShown(scenario);
    installAndWaitForTheEnd();
    EXPECT_EQ(boxTexts, QStringList{"Update failed:<br>Unable to execute the command!"});
    EXPECT_EQ(progress(), QStringLiteral("Unable to execute the command!"));
    EXPECT_TRUE(takenOut(row(QStringLiteral("Pen 1.5")), "red"));
    // The texts are the same as for a command that can't be started; the stored result and the run
    // code 116 tell the two cases apart.
    EXPECT_EQ(stored(QStringLiteral("Update/U15/Result")).toInt(), -2000);
    EXPECT_FALSE(QFile::exists(stored(QStringLiteral("Update/U15/File")).toString()));
    EXPECT_EQ(installed(), QString());
    EXPECT_EQ(close(), 116);
}

TEST_F(UpdateManager, ARecordedPackageChangedOnDiskIsNotRunButDownloadedAgain)
{
    // The package was downloaded and recorded, and changed on disk since:
    // what runs is a fresh download, checked again.
    QJsonObject scenario = twoProducts();
    scenario["replies"] = QJsonArray{reply("P1", "Pen Tablet", {update("U15", "1.5", "pen.sh")})};
    startShown(scenario);
    const Vellora::Update offered = Config::Instance()->configurations().first()->updates().first();
    Vellora::LocalFile::getDownloadPath();  // made as the downloader makes it
    const QString package = Vellora::LocalFile::getDownloadLocation(offered.getDownloadLink());
    {
        // The inner block closes the file, and so writes it out, before the install looks at it.
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho changed >> \"$HOME/installed.txt\"\n");
    }
    Vellora::Settings().setCachedFile(QStringLiteral("U15"), package);
    const int packageRequests = server->requestsTo(QStringLiteral("/packages/pen.sh")).size();
    installAndWaitForTheEnd();
    EXPECT_EQ(boxTexts, QStringList());
    // The changed script would have written "changed", so U15 alone shows that only the fresh
    // download ran. The one extra package request below confirms it.
    EXPECT_EQ(installed(), QStringLiteral("U15"));
    EXPECT_EQ(server->requestsTo(QStringLiteral("/packages/pen.sh")).size(), packageRequests + 1);
    EXPECT_EQ(stored(QStringLiteral("Update/U15/File")).toString(), package);
    EXPECT_EQ(close(), 0);
}

TEST_F(UpdateManager, AMissingCommandIs106AndOnlyCloseRemains)
{
    QJsonObject scenario = twoProducts();
    scenario["replies"] = QJsonArray{reply(
        "P1", "Pen Tablet",
        {with(update("U15", "1.5", "pen.sh"), "command", "/nonexistent/installer"), update("U20", "2.0", "pen.sh")})};
    startShown(scenario);
    install()->click();
    // Neither Install nor Check comes back after this error, so waitUntilTheLoopStops() would run
    // into its timeout.
    waitFor([this] { return progress() == QLatin1String("Unable to execute the command!"); });
    EXPECT_EQ(boxTexts, QStringList{"Update failed:<br>Unable to execute the command!"});
    EXPECT_TRUE(takenOut(row(QStringLiteral("Pen 1.5")), "red"));
    EXPECT_FALSE(install()->isVisible());
    EXPECT_FALSE(check()->isVisible());
    // Gives a queued next step the chance to run, so that the empty file really means that U20 was
    // not started.
    QApplication::processEvents();
    EXPECT_EQ(installed(), QString());
    EXPECT_EQ(close(), 106);
}

TEST_F(UpdateManager, ACrashStopsTheLoop)
{
    // The shell kills itself with a signal, so the command ends without an exit code of its own,
    // unlike the exit 3 of the failure tests.
    startShown(twoProducts(script(QStringLiteral("kill -SEGV $$"))));
    install()->click();
    // The progress line keeps its "Installing" text after a crash, so the row being taken out is
    // the sign to wait for.
    waitFor([this] { return row(QStringLiteral("Pen 1.5"))->flags() == Qt::NoItemFlags; });
    QApplication::processEvents();
    EXPECT_TRUE(takenOut(row(QStringLiteral("Pen 1.5")), "red"));
    EXPECT_EQ(progress(), QStringLiteral("Installing update \"Pen 1.5\""));
    EXPECT_NE(row(QStringLiteral("Pen 2.0"))->flags(), Qt::NoItemFlags);
    EXPECT_FALSE(install()->isVisible());
    EXPECT_EQ(close(), 104);
}

TEST_F(UpdateManager, ACachedPackageInstallsWithoutAPackageRequest)
{
    QJsonObject scenario = twoProducts();
    scenario["replies"] = QJsonArray{reply("P1", "Pen Tablet", {update("U15", "1.5", "pen.sh")})};
    startShown(scenario);
    // An earlier run fetched the package.
    Vellora::Downloader downloader;
    // done is overloaded, so the signature picks the one meant. The spy must exist before
    // doDownload() to catch the signal.
    QSignalSpy fetched(&downloader, qOverload<const Vellora::Update&, QNetworkReply::NetworkError, const QString&>(
                                        &Vellora::Downloader::done));
    Vellora::Update cached = Config::Instance()->configurations().first()->updates().first();
    downloader.doDownload(QUrl(cached.getDownloadLink()), cached);
    waitFor([&] { return fetched.size() == 1; });
    // Taken after the fetch above, which is therefore included; an unchanged number at the end
    // means the install used the file on disk.
    const int packageRequests = server->requestsTo(QStringLiteral("/packages/pen.sh")).size();

    installAndWaitForTheEnd();
    EXPECT_EQ(installed(), QStringLiteral("U15"));
    EXPECT_EQ(server->requestsTo(QStringLiteral("/packages/pen.sh")).size(), packageRequests);
}

TEST_F(UpdateManager, ARowUncheckedDuringTheLoopIsSkipped)
{
    // The first install waits until the test lets it go.
    const QJsonObject waits =
        script(QStringLiteral("if [ \"$1\" = U15 ]; then while [ ! -e \"$HOME/go\" ]; do sleep 0.02; done; fi\n"
                              "echo \"$1\" >> \"$HOME/installed.txt\""));
    startShown(twoProducts(waits));
    install()->click();
    // The text shows that the loop is already running and held in U15, so unticking Pen 2.0 tests
    // whether ticks are read row by row and not just once at the start.
    waitFor([this] { return progress() == QLatin1String("Installing update \"Pen 1.5\""); });
    row(QStringLiteral("Pen 2.0"))->setCheckState(0, Qt::Unchecked);
    // Opening for writing creates the empty file, which is all the script looks for; it polls
    // every 0.02 seconds.
    QFile(home(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    waitUntilTheLoopStops();
    EXPECT_EQ(installed(), QStringLiteral("U15\nT3"));
    // A skipped update is not a failed one: it gets no result at all.
    EXPECT_FALSE(stored(QStringLiteral("Update/U20/Result")).isValid());
}

TEST_F(UpdateManager, ADownloadErrorRecordsNothingAndARetryInstalls)
{
    startShown(twoProducts(with(kInstall, "httpStatus", 500)));
    installAndWaitForTheEnd();
    EXPECT_TRUE(progress().contains(QLatin1String("Internal Server Error"))) << progress().toStdString();
    EXPECT_TRUE(install()->isVisible());
    EXPECT_FALSE(stored(QStringLiteral("Update/U15/Result")).isValid());
    EXPECT_FALSE(stored(QStringLiteral("Update/U15/File")).isValid());

    // Only the server changes. The window keeps its tree, and since a failed download doesn't take
    // its row out, the retry begins with U15 again.
    server->setScenario(twoProducts());
    installAndWaitForTheEnd();
    EXPECT_EQ(installed(), QStringLiteral("U15\nU20\nT3"));
    // A failed download that is made good leaves no mark on the result, in contrast to a failed
    // command, which keeps 104.
    EXPECT_EQ(close(), 0);
}

TEST_F(UpdateManager, CancelRecordsNothingAndARetryInstalls)
{
    QJsonObject large = kInstall;
    // The padding follows the script's last newline as one long shell comment, so the package
    // still installs. It makes 200045 bytes: at 1024 every 0.05 seconds nearly ten seconds, time
    // enough to press Cancel.
    large["content"] = kInstall.value(QStringLiteral("content")).toString() + QString(200000, QLatin1Char('#'));
    startShown(twoProducts(with(large, "slow", QJsonObject{{"chunkBytes", 1024}, {"intervalSeconds", 0.05}})));
    install()->click();
    auto* cancel = widget<QToolButton>("toolCancel");
    waitFor([&] { return cancel->isVisible(); });
    cancel->click();
    waitUntilTheLoopStops();
    EXPECT_TRUE(install()->isVisible());
    EXPECT_EQ(installed(), QString());
    EXPECT_FALSE(stored(QStringLiteral("Update/U15/Result")).isValid());
    EXPECT_FALSE(stored(QStringLiteral("Update/U15/File")).isValid());

    // The same large package without the delay, so the retry needn't wait for the slow delivery.
    server->setScenario(twoProducts(large));
    installAndWaitForTheEnd();
    EXPECT_EQ(installed(), QStringLiteral("U15\nU20\nT3"));
}

// Rebuilds and the loop.

TEST_F(UpdateManager, AProductNamedLikeTheGroupIsNotTheGroup)
{
    QJsonObject scenario = twoProducts();
    scenario["replies"] = QJsonArray{reply("P1", "Ignored", {update("U15", "1.5", "pen.sh")})};
    startShown(scenario);
    // The update's parent row reads "Ignored" here. The entry must still offer to ignore it, so
    // the group can't be recognised by its text.
    EXPECT_EQ(chooseFromMenu(row("Pen 1.5")), QStringLiteral("Ignore update"));
    EXPECT_EQ(stored(QStringLiteral("Update/U15/Ignore")).toBool(), true);
    // The one row left at the top is the real group; the product has no update left to show and is
    // gone.
    EXPECT_EQ(rows(), (QStringList{"Ignored", "  Ignored: Pen 1.5 (Size: 45)"}));
}

// Either answer of the service may come while the loop runs: the tray's
// launch brings the manager's, a check the single product's.
struct RebuildCase
{
    const char* name;
    // The slot is called directly on the window, so the answer arrives at an exact moment of the
    // loop without a second request.
    void (MultiAppDialog::*answer)();
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RebuildCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const RebuildCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateManagerAnswer : public UpdateManager, public testing::WithParamInterface<RebuildCase>
{
};

TEST_P(UpdateManagerAnswer, RebuildsNothingWhileAnInstallRuns)
{
    const QJsonObject waits = script(
        QStringLiteral("while [ ! -e \"$HOME/go\" ]; do sleep 0.02; done\necho \"$1\" >> \"$HOME/installed.txt\""));
    startShown(twoProducts(waits));
    install()->click();
    waitFor([this] { return progress() == QLatin1String("Installing update \"Pen 1.5\""); });
    // Kept across the answer: finding the same pointer afterwards proves that the row was not
    // built anew, and it is used once more after the loop.
    QTreeWidgetItem* installing = row(QStringLiteral("Pen 1.5"));
    (window.get()->*GetParam().answer)();
    // While an install runs no menu opens either, so ignoring can't rebuild the tree under the
    // loop.
    EXPECT_EQ(chooseFromMenu(installing), QString());
    EXPECT_EQ(row(QStringLiteral("Pen 1.5")), installing);
    QFile(home(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    waitUntilTheLoopStops();
    EXPECT_TRUE(takenOut(installing, "green"));
    EXPECT_EQ(installed(), QStringLiteral("U15\nU20\nT3"));
}

INSTANTIATE_TEST_SUITE_P(Answers, UpdateManagerAnswer,
                         testing::Values(RebuildCase{"manager", &MultiAppDialog::serviceDoneManager},
                                         RebuildCase{"single", &MultiAppDialog::serviceDone}),
                         CaseNameOf());

TEST_F(UpdateManager, TheMenuActsOnItsUpdateAfterARebuildWhileItIsOpen)
{
    startShown(twoProducts());
    // The rebuild comes between opening the menu and choosing, when the row it was opened on may
    // no longer exist. The choice has to work from the update and not from the row.
    EXPECT_EQ(chooseFromMenu(row("Pen 1.5"), [this] { window->serviceDoneManager(); }),
              QStringLiteral("Ignore update"));
    EXPECT_EQ(stored(QStringLiteral("Update/U15/Ignore")).toBool(), true);
    EXPECT_NE(row(QStringLiteral("Pen Tablet: Pen 1.5 (Size: 45)")), nullptr);
}

TEST_F(UpdateManager, ARebuildAfterTheLoopKeepsWhatWasInstalled)
{
    startShown(twoProducts());
    // Leaves one update uninstalled, so the rebuild has both something to drop and something to
    // keep.
    row(QStringLiteral("Pen 3.0"))->setCheckState(0, Qt::Unchecked);
    installAndWaitForTheEnd();
    window->serviceDoneManager();  // the tray's launch, or an ignore choice
    EXPECT_EQ(rows(), (QStringList{"Touch Frame", "  Pen 3.0 (Size: 45)", "Ignored"}));
    EXPECT_EQ(title(), QStringLiteral("There is a new software update available"));
    // The rebuild ticked Pen 3.0 again, so this click installs it; the next rebuild then finds
    // nothing left to offer.
    installAndWaitForTheEnd();
    window->serviceDoneManager();
    EXPECT_EQ(rows(), QStringList{"Ignored"});
    EXPECT_EQ(close(), 0);
}

TEST_F(UpdateManager, CheckWithoutAServiceDoesNothing)
{
    // A -check run's tray opens the window on the answer it holds.
    server = std::make_unique<UpdateServer>(twoProducts());
    Config* config = Config::Instance();
    config->clear();
    config->setKey(QStringLiteral("tray-key"));
    config->setSingleMode(false);
    auto* configuration = new Config;
    Vellora::Product product;
    product.setName(QStringLiteral("Pen Tablet"));
    configuration->setProduct(product);
    Vellora::Update offered;
    offered.setTitle(QStringLiteral("Pen 1.5"));
    offered.setCode(QStringLiteral("U15"));
    offered.setFileSize(QStringLiteral("1 kB"));
    configuration->addUpdate(offered);
    config->addConfiguration(configuration);
    // init() is left out, so the window has no service, and the answer is put into Config by hand.
    // refresh() must then leave the configurations alone and send nothing.
    window = std::make_unique<MultiAppDialog>();
    window->serviceDoneManager();
    window->refresh();
    QApplication::processEvents();
    EXPECT_EQ(rows(), (QStringList{"Pen Tablet", "  Pen 1.5 (Size: 1 kB)", "Ignored"}));
    EXPECT_EQ(config->configurations().size(), 1);
    EXPECT_EQ(server->requests().size(), 0);
}

// Silent runs.

TEST_F(UpdateManager, ASilentRunInstallsEverythingAndEndsWith0)
{
    EXPECT_EQ(runSilent(twoProducts()), 0);
    EXPECT_EQ(installed(), QStringLiteral("U15\nU20\nT3"));
    // The records are in the store file by the time the run code comes, as
    // the programs that the end of the run may start read them.
    QFile store(Vellora::Settings().fileName());
    // Read as a plain file, because another Settings object in this process could show values not
    // yet written out.
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray stored = store.readAll();
    // The INI format writes the separators inside a key as backslashes, so the record of U15
    // appears as U15\Result=0.
    for (const char* code : {"U15", "U20", "T3"})
        EXPECT_TRUE(stored.contains(QByteArray(code) + "\\Result=0")) << code << " in " << stored.constData();
}

// A command's output shows even in a silent run: each package's, alone.
TEST_F(UpdateManager, ASilentRunsOutputViewHoldsTheLastCommandsOutputOnly)
{
    QJsonObject scenario = twoProducts(script(QStringLiteral("echo \"output of $1\"")));
    scenario["replies"] =
        QJsonArray{reply("P1", "Pen Tablet", {update("U20", "2.0", "pen.sh"), update("U15", "1.5", "pen.sh")})};
    EXPECT_EQ(runSilent(scenario), 0);
    QStringList shownOutput;
    // The output view is a window of its own and not a child of the dialog, so it is looked for
    // among the top-level widgets.
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<QTextEdit*>(shown); view && view->isVisible())
            shownOutput << view->toPlainText().trimmed();
    }
    // U15 is installed first although it is listed second, so U20's output is the last. Had the
    // view kept the earlier text, "output of U15" would be in it too.
    EXPECT_EQ(shownOutput, QStringList{QStringLiteral("output of U20")});
}

TEST_F(UpdateManager, ASilentRunEndsWithTheFirstFailure)
{
    // The first command already fails. With no one to click Install again the run ends there, and
    // U20 gets no result.
    EXPECT_EQ(runSilent(twoProducts(script(QStringLiteral("exit 3")))), 104);
    EXPECT_FALSE(stored(QStringLiteral("Update/U20/Result")).isValid());
}

TEST_F(UpdateManager, ASilentRunWithNothingOfferedEndsWith101)
{
    EXPECT_EQ(runSilent(QJsonObject{{"replies", QJsonArray{reply("P1", "Pen Tablet", {})}}}), 101);
}

TEST_F(UpdateManager, ASilentRunWhoseDownloadFailsEndsWith107)
{
    // With a window this error leaves Install for a retry; a silent run ends with a code of its
    // own.
    EXPECT_EQ(runSilent(twoProducts(with(kInstall, "httpStatus", 404))), 107);
}

TEST_F(UpdateManager, ASilentRunWhoseCommandCannotStartEndsWith106WithoutABox)
{
    QJsonObject scenario = twoProducts();
    scenario["replies"] = QJsonArray{
        reply("P1", "Pen Tablet", {with(update("U15", "1.5", "pen.sh"), "command", "/nonexistent/installer")})};
    EXPECT_EQ(runSilent(scenario), 106);
    // The fixture's timer would have answered a box and let the run go on, so the run code alone
    // wouldn't show that one had appeared.
    EXPECT_EQ(boxTexts, QStringList());
}

}  // namespace
