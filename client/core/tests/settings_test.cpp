/*
 * Checks the persistent store through short-lived Settings objects, so that a value read back has
 * passed from one opening to another. State is kept under the hashed key of the process-wide
 * Config, which is why the tests switch keys and products there before they call the store. The
 * first tests cover the lock, registration, version mapping, updates and messages; the later ones
 * cover record batches, which hold writes back for a while, and changes made to the file by other
 * processes. Where it matters what is really on disk, storeText() reads the file past Settings.
 */
#include "parameters/config.h"
#include "store/recordbatch.h"
#include "store/settings.h"
#include "store/storelock.h"
#include "store/storestamp.h"
#include "testdeadline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <type_traits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Vellora::Config;
using Vellora::Settings;

namespace {

// Every write of the store goes through Settings, which notes it for commit()
// and logs a failed write: there is no settings library behind it to write
// through instead.
static_assert(!std::is_base_of_v<QSettings, Settings>);
// A pointer converts just to an accessible base, so this asks whether callers could pass a
// Settings as a QSettings, whereas is_base_of would count a private base as well.
static_assert(!std::is_convertible_v<Settings*, QSettings*>);
// Callers can't get at the session through a Settings pointer, even if it should be a private
// base.
static_assert(!std::is_convertible_v<Settings*, Vellora::StoreSession*>);

// Every test starts from an empty store and a process-wide Config with one key.
class SettingsStore : public testing::Test
{
protected:
    // Config is shared by the whole process, so the key, product, version and version code left by
    // the previous test are reset here along with the store.
    void SetUp() override
    {
        Settings().clear();
        useKey(QStringLiteral("key-A"));
        useProduct(QString(), QString());
        Config::Instance()->setVersionCode(QString());
        Config::Instance()->clear();
    }

    static void useKey(const QString& key) { Config::Instance()->setKey(key); }
    static void useProduct(const QString& productCode, const QString& version)
    {
        Config::Instance()->setProductCode(productCode);
        Config::Instance()->setVersion(version);
    }

    // The store file as other processes find it.
    static QByteArray storeText()
    {
        // Reading past Settings shows records held by an open batch as still absent. A file that
        // can't be opened gives empty text, which a check for absence alone would accept.
        QFile file(Settings().fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // For product P this is the hashed key followed by /Registered/P/Version. The hash is taken at
    // the time of the call, so the result changes after useKey().
    static QString registeredKey(const QString& productCode)
    {
        return Config::Instance()->getKeyHashed() + QStringLiteral("/Registered/") + productCode
               + QStringLiteral("/Version");
    }

    static Vellora::Product product(const QString& code, const QString& name)
    {
        Vellora::Product product;
        product.setCode(code);
        product.setName(name);
        return product;
    }

    static Vellora::ProductVersion target(const QString& name, const QString& code, const QString& version)
    {
        Vellora::ProductVersion target;
        target.setName(name);
        target.setCode(code);
        target.setVersion(version);
        return target;
    }

    // Builds a Config of its own for one question and leaves the process-wide one alone. It gets
    // no key; what is recorded for it is found under the key of the process-wide Config.
    static Config asked(const QString& productCode, const QString& version, const QString& versionCode = QString())
    {
        Config config;
        config.setProductCode(productCode);
        config.setVersion(version);
        config.setVersionCode(versionCode);
        return config;
    }
};

TEST_F(SettingsStore, LivesInTheUsersConfigDirectory)
{
    Settings settings;
    // The expected path is built from the environment, so the test run must have XDG_CONFIG_HOME
    // set.
    EXPECT_EQ(settings.fileName(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Vellora/Client.conf"));
}

TEST_F(SettingsStore, TheWriteLockIsTakenEvenBeforeTheStoresFolderExists)
{
    const QString store = Settings().fileName();
    // Takes away the folder that SetUp's writing may have made, so that the lock has to create it
    // before it can create its file.
    ASSERT_TRUE(QDir(QFileInfo(store).absolutePath()).removeRecursively());

    const Vellora::StoreLock lock;
    // Opened without O_CREAT, so this fails unless StoreLock made the file. An flock belongs to
    // the open file description, so this second opening competes with the lock even within one
    // process, and LOCK_NB turns the wait into an error.
    const int other = ::open(QFile::encodeName(store + QStringLiteral(".writelock")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0) << "no lock file";
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock is not held";
    ::close(other);
}

TEST_F(SettingsStore, InstallationIdIsMadeOnceAndSharedByEveryKey)
{
    const QString id = Settings().uuid();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"))
            .match(id)
            .hasMatch())
        << id.toStdString();
    // Each Settings() is a new object, so an equal id must have been stored by the first call
    // rather than made again.
    EXPECT_EQ(Settings().uuid(), id);
    useKey(QStringLiteral("key-B"));
    EXPECT_EQ(Settings().uuid(), id);
    // The id lies at the top level, outside the group of any key, which is why changing the key
    // leaves it alone.
    EXPECT_EQ(Settings().value(QStringLiteral("uuid")).toString(), id);
}

TEST_F(SettingsStore, RegistrationNeedsProductCodeAndVersion)
{
    // The first pair spells out its type because the loop deduces the element type from it; the
    // bare braces after it could not supply one.
    for (const auto& [productCode, version] : {std::pair<QString, QString>{"", "1.0"}, {"P", ""}, {"", ""}}) {
        useProduct(productCode, version);
        EXPECT_FALSE(Settings().registerVersion());
        EXPECT_FALSE(Settings().unRegisterVersion());
    }
    // A refused call must not leave part of a group behind either.
    EXPECT_TRUE(Settings().allKeys().isEmpty());
}

TEST_F(SettingsStore, RegisterOverwritesAndUnregisterRemovesTheWholeGroup)
{
    useProduct(QStringLiteral("P"), QStringLiteral("1.0"));
    EXPECT_TRUE(Settings().registerVersion());
    useProduct(QStringLiteral("P"), QStringLiteral("1.1"));
    EXPECT_TRUE(Settings().registerVersion());
    EXPECT_EQ(Settings().value(registeredKey("P")).toString(), QStringLiteral("1.1"));

    // A value that registerVersion() didn't write, placed in the product's group: it goes too,
    // which shows that the group is removed and not just its Version.
    const QString foreignKey = Config::Instance()->getKeyHashed() + QStringLiteral("/Registered/P/Extra");
    Settings().setValue(foreignKey, 5);
    EXPECT_TRUE(Settings().unRegisterVersion());
    Settings settings;
    EXPECT_FALSE(settings.contains(registeredKey("P")));
    EXPECT_FALSE(settings.contains(foreignKey));
}

TEST_F(SettingsStore, RegisteredVersionsBecomeConfigurationsInNameOrder)
{
    // Registered as Zeta, Alpha, Mid, and expected back as Alpha, Mid, Zeta, so the order of
    // registration can't pass for the order of names.
    for (const auto& [productCode, version] :
         {std::pair<QString, QString>{"Zeta", "3"}, {"Alpha", "1"}, {"Mid", "2"}}) {
        useProduct(productCode, version);
        ASSERT_TRUE(Settings().registerVersion());
    }
    // A group with an empty version is passed over: four groups are stored and three
    // configurations come out.
    Settings().setValue(registeredKey("Empty"), QString());

    Settings().getRegisteredVersion();
    const QList<Config*> configurations = Config::Instance()->configurations();
    ASSERT_EQ(configurations.size(), 3);
    EXPECT_EQ(configurations[0]->getProductCode(), QStringLiteral("Alpha"));
    EXPECT_EQ(configurations[0]->getVersion(), QStringLiteral("1"));
    EXPECT_EQ(configurations[2]->getProductCode(), QStringLiteral("Zeta"));
    EXPECT_TRUE(configurations[1]->getKey().isEmpty());
    // Nothing in this test sets a timeout, so 20 is what such a configuration has from the start.
    EXPECT_EQ(configurations[1]->getTimeOut(), 20);

    Settings().getRegisteredVersion();  // not cleared first: every product twice
    EXPECT_EQ(Config::Instance()->configurations().size(), 6);
}

struct MappingCase
{
    const char* name;
    QString productCode;
    QString version;
    QString expectedProductCode;
    QString expectedVersion;
};

TEST_F(SettingsStore, ProductCodeAndVersionAreMappedToTheInstalledVersion)
{
    // Records that P went from 1.0 with code C10 to 1.1 with code C11. The Config passed in
    // supplies the old side, the target the new one.
    const Config before = asked(QStringLiteral("P"), QStringLiteral("1.0"), QStringLiteral("C10"));
    Settings().setNewVersion(&before, product(QStringLiteral("P"), QStringLiteral("Pen")),
                             target(QStringLiteral("One-one"), QStringLiteral("C11"), QStringLiteral("1.1")));

    // The product decides, not the recorded old version: 2.0 was never recorded and still gives
    // 1.1, as 1.0 does. Q has no record and keeps its own version.
    const MappingCase cases[] = {
        {"the version asked about", "P", "1.0", "P", "1.1"},
        {"the installed version itself is not mapped", "P", "1.1", "P", "1.1"},
        {"any other version", "P", "2.0", "P", "1.1"},
        {"another product", "Q", "1.0", "Q", "1.0"},
    };
    for (const MappingCase& c : cases) {
        const Config config = asked(c.productCode, c.version);
        // A new object for each row, so that nothing found for one row can answer for the next.
        Settings settings;
        EXPECT_EQ(settings.getProductCode(&config), c.expectedProductCode) << c.name;
        EXPECT_EQ(settings.getProductVersion(&config), c.expectedVersion) << c.name;
    }
    Settings settings;
    // The lookup comes first: getMappedVersionCode() takes no arguments and answers for the
    // mapping found on this same object.
    ASSERT_TRUE(settings.isVersionMapped(QStringLiteral("P"), QStringLiteral("1.0")));
    EXPECT_EQ(settings.getMappedVersionCode(), QStringLiteral("C11"));
    // Under the product, Old holds the version and code that were replaced and Version the
    // installed one, while Name beside them is the product's.
    const QString base = Config::Instance()->getKeyHashed() + QStringLiteral("/CurrentVersion/P/");
    EXPECT_EQ(settings.value(base + "Name").toString(), QStringLiteral("Pen"));
    EXPECT_EQ(settings.value(base + "Old/Version").toString(), QStringLiteral("1.0"));
    EXPECT_EQ(settings.value(base + "Old/Code").toString(), QStringLiteral("C10"));
    EXPECT_EQ(settings.value(base + "Version/Name").toString(), QStringLiteral("One-one"));
}

TEST_F(SettingsStore, VersionCodeIsMappedOnlyFromTheRecordedOldCode)
{
    const Config fromC1 = asked(QStringLiteral("Beta"), QStringLiteral("1"), QStringLiteral("C1"));
    Settings().setNewVersion(&fromC1, product(QStringLiteral("Beta"), QString()),
                             target(QString(), QStringLiteral("B2"), QStringLiteral("2")));
    // A second product recorded with the same old code C1. Asking for C1 must then give Alpha's
    // A2, not Beta's B2.
    const Config alsoFromC1 = asked(QStringLiteral("Alpha"), QStringLiteral("1"), QStringLiteral("C1"));
    Settings().setNewVersion(&alsoFromC1, product(QStringLiteral("Alpha"), QString()),
                             target(QString(), QStringLiteral("A2"), QStringLiteral("2")));

    const struct
    {
        const char* versionCode;
        // Without a match the code comes back as it was asked: c1 differs from C1 in case, B2 is a
        // new code and not an old one, and an empty code stays empty.
        const char* expected;
    } cases[] = {{"C1", "A2"}, {"c1", "c1"}, {"B2", "B2"}, {"", ""}};
    for (const auto& c : cases) {
        const Config config = asked(QString(), QString(), QString::fromLatin1(c.versionCode));
        EXPECT_EQ(Settings().getVersionCode(&config), QString::fromLatin1(c.expected)) << c.versionCode;
    }
    Settings settings;
    ASSERT_TRUE(settings.isVersionMapped(QStringLiteral("C1")));
    EXPECT_EQ(settings.getMappedProductCode(), QStringLiteral("Alpha"));
}

TEST_F(SettingsStore, ANullConfigMeansTheProcessWideOne)
{
    const Config before = asked(QStringLiteral("P"), QStringLiteral("1.0"));
    Settings().setNewVersion(&before, product(QStringLiteral("P"), QStringLiteral("Pen")),
                             target(QString(), QStringLiteral("C2"), QStringLiteral("2.0")));
    // Set after the mapping is recorded, so the null Config below can get P and 1.0 from nowhere
    // but the process-wide one.
    useProduct(QStringLiteral("P"), QStringLiteral("1.0"));
    EXPECT_EQ(Settings().getProductVersion(nullptr), QStringLiteral("2.0"));
}

TEST_F(SettingsStore, CleanRemovesTheMappingOfTheProductOrOfEveryProduct)
{
    for (const char* code : {"P", "Q"}) {
        const Config before = asked(QString::fromLatin1(code), QStringLiteral("1"));
        Settings().setNewVersion(&before, product(QString::fromLatin1(code), QStringLiteral("n")),
                                 target(QString(), QString(), QStringLiteral("2")));
    }
    // With a product code set, clean() removes the mapping of P and leaves that of Q. With the
    // code emptied further down, Q's mapping goes as well.
    useProduct(QStringLiteral("P"), QString());
    EXPECT_TRUE(Settings().clean());
    EXPECT_FALSE(Settings().isVersionMapped(QStringLiteral("P"), QStringLiteral("1")));
    EXPECT_TRUE(Settings().isVersionMapped(QStringLiteral("Q"), QStringLiteral("1")));

    useProduct(QString(), QString());
    EXPECT_TRUE(Settings().clean());
    EXPECT_FALSE(Settings().isVersionMapped(QStringLiteral("Q"), QStringLiteral("1")));
}

TEST_F(SettingsStore, UpdateMessageAndIgnoreState)
{
    Vellora::Update update;
    update.setCode(QStringLiteral("U1"));
    update.setType(2);
    // The result is stored as given, negative numbers included, and the path can then be found by
    // the update's code alone.
    Settings().setUpdate(update, QStringLiteral("/tmp/pkg.run"), -1000);
    Settings settings;
    const QString base = Config::Instance()->getKeyHashed() + QStringLiteral("/Update/U1/");
    EXPECT_EQ(settings.value(base + "Result").toInt(), -1000);
    EXPECT_EQ(settings.value(base + "Type").toInt(), 2);
    EXPECT_EQ(settings.getCachedFile(QStringLiteral("U1")), QStringLiteral("/tmp/pkg.run"));
    // An unknown code gives an empty path.
    EXPECT_TRUE(settings.getCachedFile(QStringLiteral("U2")).isEmpty());

    EXPECT_FALSE(settings.isUpdateIgnored(QStringLiteral("U1")));
    settings.setIgnoreUpdate(QStringLiteral("U1"), true);
    EXPECT_TRUE(settings.isUpdateIgnored(QStringLiteral("U1")));

    Vellora::Message message;
    message.setCode(QStringLiteral("M1"));
    settings.setMessage(message, true);
    // Both flags must be true. Leaving out the last argument counts as not loaded, and the later
    // call with false and true replaces the earlier record, so the answer turns false again.
    EXPECT_FALSE(settings.messageShownAndLoaded(QStringLiteral("M1")));
    settings.setMessage(message, true, true);
    EXPECT_TRUE(settings.messageShownAndLoaded(QStringLiteral("M1")));
    settings.setMessage(message, false, true);
    EXPECT_FALSE(settings.messageShownAndLoaded(QStringLiteral("M1")));
}

TEST_F(SettingsStore, DownloadPathDefaultsToTheTemporaryDirectory)
{
    // Nothing is stored under this key yet. The value written next goes straight into the key's
    // group and takes precedence from then on.
    EXPECT_EQ(Settings().getDownloadPath(), QDir::tempPath());
    Settings().setValue(Config::Instance()->getKeyHashed() + QStringLiteral("/DownloadPath"),
                        QStringLiteral("/srv/dl"));
    EXPECT_EQ(Settings().getDownloadPath(), QStringLiteral("/srv/dl"));
}

// State is written under key-A, looked for under key-B and then again under key-A. The last step
// shows that the state was out of reach under the other key and not lost.
TEST_F(SettingsStore, TwoKeysKeepTheirStateApart)
{
    useProduct(QStringLiteral("P"), QStringLiteral("1.0"));
    ASSERT_TRUE(Settings().registerVersion());
    Settings().setIgnoreUpdate(QStringLiteral("U"), true);
    Settings().setCurrentClientDir(QStringLiteral("/opt/a"));

    useKey(QStringLiteral("key-B"));
    Settings().getRegisteredVersion();
    EXPECT_TRUE(Config::Instance()->configurations().isEmpty());
    EXPECT_FALSE(Settings().isUpdateIgnored(QStringLiteral("U")));
    EXPECT_TRUE(Settings().getCurrentClientDir().isEmpty());

    useKey(QStringLiteral("key-A"));
    EXPECT_EQ(Settings().getCurrentClientDir(), QStringLiteral("/opt/a"));
}

TEST_F(SettingsStore, ABatchWritesItsInstallRecordsTogetherAndReadsThemBackMeanwhile)
{
    // Written before the batch opens, so that the removal inside it has a record in the file to
    // hold back.
    Settings().setCachedFile(QStringLiteral("U3"), QStringLiteral("/dl/u3.run"));
    Vellora::Update update;
    update.setCode(QStringLiteral("U1"));
    update.setType(1);
    {
        // The batch lasts as long as this object, so it needs a name and a scope; an unnamed
        // result would end the batch at once.
        const auto batch = Settings::openRecordBatch();
        Settings().setUpdate(update, QStringLiteral("/dl/u1.run"), 0);
        Settings().setCachedFile(QStringLiteral("U2"), QStringLiteral("/dl/u2.run"));
        Settings().removeCachedFile(QStringLiteral("U3"));
        Settings().setCurrentClientDir(QStringLiteral("/opt/client"));  // no install record: written at once

        // Additions and removals are held alike: U1 and U2 are not in the file yet, and U3 still
        // is.
        const QByteArray held = storeText();
        EXPECT_FALSE(held.contains("U1")) << held.toStdString();
        EXPECT_FALSE(held.contains("U2")) << held.toStdString();
        EXPECT_TRUE(held.contains("/dl/u3.run")) << held.toStdString();
        EXPECT_TRUE(held.contains("/opt/client")) << held.toStdString();
        // These reads use new Settings objects, so held records are shared between objects and
        // take precedence over the file. U3 reads as empty although its path is still on disk.
        EXPECT_EQ(Settings().getCachedFile(QStringLiteral("U1")), QStringLiteral("/dl/u1.run"));
        EXPECT_EQ(Settings().getCachedFile(QStringLiteral("U2")), QStringLiteral("/dl/u2.run"));
        EXPECT_TRUE(Settings().getCachedFile(QStringLiteral("U3")).isEmpty());
    }
    // The scope has ended and with it the batch, so from here on the file must hold all of it, the
    // removal included.
    Settings settings;
    const QString base = Config::Instance()->getKeyHashed() + QStringLiteral("/Update/");
    EXPECT_EQ(settings.value(base + "U1/Result").toInt(), 0);
    EXPECT_EQ(settings.value(base + "U1/Type").toInt(), 1);
    EXPECT_EQ(settings.getCachedFile(QStringLiteral("U1")), QStringLiteral("/dl/u1.run"));
    EXPECT_EQ(settings.getCachedFile(QStringLiteral("U2")), QStringLiteral("/dl/u2.run"));
    EXPECT_FALSE(settings.contains(base + "U3/File"));
    EXPECT_TRUE(storeText().contains("/dl/u2.run"));
}

// A record comes every few milliseconds, always well inside the write-behind
// delay: the first one must still reach the store, not wait for a pause.
TEST_F(SettingsStore, ABatchThatStaysOpenStillWritesWhatItHoldsWhileRecordsKeepComing)
{
    // Stays open to the end of the test, so the write awaited below can't come from closing the
    // batch.
    const auto batch = Settings::openRecordBatch();
    Settings().setCachedFile(QStringLiteral("U1"), QStringLiteral("/dl/u1.run"));
    int next = 2;
    QTimer records;
    // Runs inside the event loop that qWaitFor() keeps going, adding U2, U3 and so on. It refers
    // to next, which is declared before the timer and so outlives it.
    QObject::connect(&records, &QTimer::timeout, [&next] {
        Settings().setCachedFile(QStringLiteral("U%1").arg(next), QStringLiteral("/dl/u%1.run").arg(next));
        ++next;
    });
    records.start(10);
    // A delay that each new record restarted would never run out at this pace, and the wait would
    // end at the deadline.
    EXPECT_TRUE(QTest::qWaitFor([] { return storeText().contains("/dl/u1.run"); }, testDeadlineMs()));
    // At least one record must have followed the first, otherwise the write could have come in a
    // pause.
    EXPECT_GT(next, 2) << "records kept coming";
}

TEST_F(SettingsStore, OnceTheBatchIsGoneRecordsAreWrittenAtOnceUntilTheNextIsOpened)
{
    {
        const auto batch = Settings::openRecordBatch();
        Settings().setCachedFile(QStringLiteral("U1"), QStringLiteral("/dl/u1.run"));
    }
    // No batch is open now, so the record must be in the file as soon as the call returns.
    Settings().setCachedFile(QStringLiteral("U2"), QStringLiteral("/dl/u2.run"));
    EXPECT_TRUE(storeText().contains("/dl/u2.run"));
    {
        // A second batch after the first has ended must hold records again, let them be read
        // meanwhile, and write them when it closes.
        const auto batch = Settings::openRecordBatch();
        Settings().setCachedFile(QStringLiteral("U3"), QStringLiteral("/dl/u3.run"));
        EXPECT_FALSE(storeText().contains("/dl/u3.run"));
        EXPECT_EQ(Settings().getCachedFile(QStringLiteral("U3")), QStringLiteral("/dl/u3.run"));
    }
    EXPECT_TRUE(storeText().contains("/dl/u3.run"));
}

TEST_F(SettingsStore, WhatAnotherProcessWritesIsReadAgain)
{
    // Enough keys that the settings library keeps no copy of its own.
    {
        Settings settings;
        for (int n = 0; n < 500; ++n)
            settings.setCachedFile(QStringLiteral("U%1").arg(n), QStringLiteral("/dl/%1.run").arg(n));
    }
    // Reads the value before the change, so that a copy kept in this process would hold the old
    // path.
    EXPECT_EQ(Settings().getCachedFile(QStringLiteral("U7")), QStringLiteral("/dl/7.run"));

    QProcess sed;
    // The paths contain slashes, so # separates the parts of the sed command.
    sed.start(QStringLiteral("sed"),
              {QStringLiteral("-i"), QStringLiteral("s#/dl/7.run#/elsewhere/7.run#"), Settings().fileName()});
    ASSERT_TRUE(sed.waitForFinished(testDeadlineMs()));
    ASSERT_EQ(sed.exitCode(), 0);
    EXPECT_EQ(Settings().getCachedFile(QStringLiteral("U7")), QStringLiteral("/elsewhere/7.run"));
    // A write made from an old copy of the store would put /dl/7.run back; the other process's
    // change has to survive it.
    Settings().setCachedFile(QStringLiteral("U8"), QStringLiteral("/dl/8b.run"));
    EXPECT_TRUE(storeText().contains("/elsewhere/7.run"));
}

// Another process changes the store between two openings of this one, right
// after this one wrote and read it, so that the file's times may well not
// have moved on: by a new file renamed over it or by a rewrite in place, of
// the same size or not, in a store small enough for the settings library to
// keep a copy of its own or too large for that. A rewrite of the same size
// that puts the old modification time back (as a copy that keeps times does)
// comes once the store has settled and been read again, so that only its
// change time tells it.
struct ChangeByAnotherProcess
{
    const char* name;
    // Must be at least 8, since the test follows U7 and the records are numbered from 0.
    int records;
    bool inPlace;  // the same file rewritten, else a new one renamed over it
    // The same size means nine characters, as in /dl/7.run and /dl/8.run; /elsewhere/7.run has
    // sixteen and makes the file seven bytes longer.
    const char* newFile;
    bool keepsTime = false;  // in place only
};

// Adds the parameter to the existing fixture, so SetUp and the helpers stay. TestWithParam would
// bring in testing::Test a second time.
class StoreChangedByAnotherProcess : public SettingsStore, public testing::WithParamInterface<ChangeByAnotherProcess>
{
protected:
    // Gives 0 when the file can't be examined.
    static ino_t inodeOf(const QString& path)
    {
        struct stat status = {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
    }

    // sed renames its output over the file; the shell writes the new text
    // over the old one without truncating it, and may put the old time back.
    static void changeInAnotherProcess(const QString& from, const QString& to)
    {
        const QString store = Settings().fileName();
        QProcess child;
        if (GetParam().inPlace) {
            // The new text must not be shorter than the old: the file isn't truncated, so a tail
            // of the old text would remain.
            const QString text = QString::fromUtf8(storeText()).replace(from, to);
            struct stat status = {};
            ASSERT_EQ(::stat(QFile::encodeName(store).constData(), &status), 0);
            // The nanoseconds are padded to nine digits because they are written as a fraction: 5
            // ns must read .000000005, where .5 would be half a second.
            const QString time = QStringLiteral("@%1.%2")
                                     .arg(status.st_mtim.tv_sec)
                                     .arg(status.st_mtim.tv_nsec, 9, 10, QLatin1Char('0'));
            // touch -m sets the modification time alone, and doing so moves the change time to
            // now. That is the trace a row with keepsTime relies on.
            const QString keepTime = GetParam().keepsTime ? QStringLiteral(" && touch -m -d \"$3\" \"$2\"") : QString();
            // 1<> opens the file for reading and writing without emptying it, so the inode stays.
            // The text, path and time are passed as arguments, so the shell never parses them as
            // code.
            child.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" 1<>\"$2\"") + keepTime,
                         QStringLiteral("sh"), text, store, time});
        } else {
            child.start(QStringLiteral("sed"), {QStringLiteral("-i"), QStringLiteral("s#%1#%2#").arg(from, to), store});
        }
        ASSERT_TRUE(child.waitForFinished(testDeadlineMs()));
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    }
};

TEST_P(StoreChangedByAnotherProcess, IsSeenAtTheNextOpening)
{
    const QString oldFile = QStringLiteral("/dl/7.run");
    const QString newFile = QString::fromLatin1(GetParam().newFile);
    {
        Settings settings;
        for (int n = 0; n < GetParam().records; ++n)
            settings.setCachedFile(QStringLiteral("U%1").arg(n), QStringLiteral("/dl/%1.run").arg(n));
    }
    if (GetParam().keepsTime) {
        const QString store = Settings().fileName();
        // The stamp is taken anew at each try until it counts as settled. This must come before
        // the read below, which is to happen on a settled store.
        ASSERT_TRUE(
            waitUntilDeadline([&] { return Vellora::StoreStamp::of(store).settledAt(Vellora::systemClockNs()); }));
    }
    // Has this process read the old state right before the change, so a copy it keeps would be out
    // of date.
    ASSERT_EQ(Settings().getCachedFile(QStringLiteral("U7")), oldFile);
    const qint64 sizeBefore = storeText().size();
    const ino_t inodeBefore = inodeOf(Settings().fileName());

    changeInAnotherProcess(oldFile, newFile);
    // These two checks confirm that the child made the kind of change the row names: the size
    // differs just when the paths differ in length, and the inode stays just for a rewrite in
    // place.
    ASSERT_EQ(storeText().size() == sizeBefore, newFile.size() == oldFile.size());
    ASSERT_EQ(inodeOf(Settings().fileName()) == inodeBefore, GetParam().inPlace);

    EXPECT_EQ(Settings().getCachedFile(QStringLiteral("U7")), newFile);
    // Writing another record must build on the changed file, not on what was read before.
    Settings().setCachedFile(QStringLiteral("U9"), QStringLiteral("/dl/9b.run"));
    EXPECT_TRUE(storeText().contains(newFile.toUtf8()));
}

// The names become parts of test names, so they use letters alone. Stores of 10 and of 500 records
// stand for small and large.
const ChangeByAnotherProcess kChanges[] = {
    {"SmallStoreRenamedSameSize", 10, false, "/dl/8.run"},
    {"SmallStoreInPlaceSameSize", 10, true, "/dl/8.run"},
    {"SmallStoreRenamedLonger", 10, false, "/elsewhere/7.run"},
    {"LargeStoreRenamedSameSize", 500, false, "/dl/8.run"},
    {"LargeStoreInPlaceSameSize", 500, true, "/dl/8.run"},
    {"LargeStoreInPlaceLonger", 500, true, "/elsewhere/7.run"},
    {"SmallStoreInPlaceSameSizeAndTime", 10, true, "/dl/8.run", true},
    {"LargeStoreInPlaceSameSizeAndTime", 500, true, "/dl/8.run", true},
};

INSTANTIATE_TEST_SUITE_P(Changes, StoreChangedByAnotherProcess, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<ChangeByAnotherProcess>& info) { return info.param.name; });

}  // namespace
