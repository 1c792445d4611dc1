/*
 * Checks where downloads are stored and that the folder there belongs to the user alone. The path
 * comes from the download path in Settings, or the temporary directory if none is stored, and from
 * the hash of the key in Config; LocalFile joins them and makes or checks the folders. Settings
 * and Config outlive a single test, so the fixture resets both before each of its tests. The
 * PrivateDirectory tests call the functions for making, checking and opening a directory without
 * that state. Cases with a foreign owner need root and are skipped or left out otherwise.
 */
#include "parameters/config.h"
#include "fetch/localfile.h"
#include "fetch/privatedirectory.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using Vellora::Config;
using Vellora::LocalFile;

namespace {

// Holds no data of its own: its state is the process-wide settings and configuration.
class DownloadPaths : public testing::Test
{
protected:
    void SetUp() override
    {
        // With no stored path, getDownloadPath() falls back to the temporary directory. The fixed
        // key makes the name of the account folder the same in each test until a test sets
        // another.
        Vellora::Settings().clear();
        Config::Instance()->setKey(QStringLiteral("paths-key"));
    }

    // The path LocalFile should arrive at, put together independently: download path, product
    // folder, hashed key.
    static QString accountDirectory(const QString& downloadPath)
    {
        return downloadPath + QStringLiteral("/Vellora/") + Config::Instance()->getKeyHashed();
    }

    static mode_t modeOf(const QString& path)
    {
        // Zeroed first, so that a failed lstat() gives mode 0 and not a random value. "struct" is
        // needed because stat also names a function.
        struct stat status
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &status);
        // lstat() looks at a link itself and not at its target. The mask keeps the sticky, setuid
        // and setgid bits, so 01777 is not taken for 0777.
        return status.st_mode & 07777;
    }
};

TEST_F(DownloadPaths, DefaultDirectoryIsMadePrivateInTheTemporaryDirectory)
{
    const QString expected = accountDirectory(QDir::tempPath());
    EXPECT_EQ(LocalFile::getDownloadPath(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(modeOf(expected), 0700u);
    // The folder above counts as well: whoever can write to it could rename or replace the account
    // folder.
    EXPECT_EQ(modeOf(QDir::tempPath() + QStringLiteral("/Vellora")), 0700u);
    EXPECT_TRUE(Vellora::isPrivateDirectory(expected));
}

TEST_F(DownloadPaths, AStoredPathThatDoesNotExistIsReturnedButNotMade)
{
    QTemporaryDir root;
    const QString missing = root.path() + QStringLiteral("/not/there");
    // A path the user stored may be a drive that is not there at the moment, and making it would
    // fill the wrong place.
    Vellora::Settings().setDownloadPath(missing);
    EXPECT_EQ(LocalFile::getDownloadPath(), accountDirectory(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(DownloadPaths, FileNamesOfLinks)
{
    // The name is what follows the last slash, even one in the query: "get?f=a/b.zip" gives
    // "b.zip". A query behind the name is cut off, a fragment stays. Blanks and non-ASCII letters
    // are percent-encoded, but an existing "%20" is not encoded twice. The names "." and ".."
    // become empty, since joined to a folder they would lead to it or out of it; "..." is an
    // ordinary name.
    const struct
    {
        const char* link;
        const char* name;
    } cases[] = {
        {"https://dl.example/files/setup.run", "setup.run"},
        {"https://dl.example/files/setup.run?token=1", "setup.run"},
        {"https://dl.example/get?f=a/b.zip", "b.zip"},
        {"https://dl.example/files/", ""},
        {"https://dl.example/my%20setup.run", "my%20setup.run"},
        {"https://dl.example/my setup.run", "my%20setup.run"},
        {"https://dl.example/caf\xc3\xa9.run", "caf%C3%A9.run"},
        {"https://dl.example/pkg.run#part", "pkg.run#part"},
        {"https://dl.example/files/..", ""},
        {"https://dl.example/files/.", ""},
        {"https://dl.example/..?x=1", ""},
        {"https://dl.example/...", "..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalFile::fileNameOf(QString::fromUtf8(c.link)), QString::fromLatin1(c.name)) << c.link;

    const QString directory = LocalFile::getDownloadPath();
    EXPECT_EQ(LocalFile::getDownloadLocation(QStringLiteral("https://dl.example/a/setup.run?x=1")),
              directory + QStringLiteral("/setup.run"));
    // Without a usable name the location is the folder with a closing slash, so callers have to
    // expect a path that names no file.
    EXPECT_EQ(LocalFile::getDownloadLocation(QStringLiteral("https://dl.example/a/")), directory + QStringLiteral("/"));
    EXPECT_EQ(LocalFile::getDownloadLocation(QStringLiteral("https://dl.example/..")), directory + QStringLiteral("/"));
}

TEST_F(DownloadPaths, CachePathAndIconLiveInTheDownloadDirectory)
{
    const QString directory = LocalFile::getDownloadPath();
    EXPECT_EQ(LocalFile::getCachePath(), directory + QStringLiteral("/cache"));
    // Asking for the cache path must not make the folder.
    EXPECT_FALSE(QFileInfo::exists(LocalFile::getCachePath()));

    Vellora::Product product;
    product.setIconUrl(QStringLiteral("https://img.example/p/icon.png?v=2"));
    EXPECT_EQ(product.getLocalIcon(), directory + QStringLiteral("/icon.png"));
}

// The downloader reuses the icon it recorded, wherever the download folder
// was then (another TMPDIR): the icon shown is that file, as for a package.
TEST_F(DownloadPaths, AProductIconIsTakenFromTheFileRecordedForIt)
{
    Vellora::Product product;
    product.setCode(QStringLiteral("P1"));
    product.setIconUrl(QStringLiteral("https://img.example/p/icon.png"));
    // This file is never made here: the recorded path is returned without the file being there.
    const QString recorded = QStringLiteral("/tmp/earlier/Vellora/icon.png");
    Vellora::Settings().setCachedFile(QStringLiteral("P1"), recorded);

    EXPECT_EQ(product.getLocalIcon(), recorded);
    // With the record gone, the path is worked out again from the icon's link and the present
    // download folder.
    Vellora::Settings().removeCachedFile(QStringLiteral("P1"));
    EXPECT_EQ(product.getLocalIcon(), LocalFile::getDownloadPath() + QStringLiteral("/icon.png"));
}

TEST_F(DownloadPaths, TwoKeysHaveDisjointDirectoriesUnderOneProductFolder)
{
    const QString first = LocalFile::getDownloadPath();
    Config::Instance()->setKey(QStringLiteral("other-key"));
    const QString second = LocalFile::getDownloadPath();
    EXPECT_NE(first, second);
    // The hash is the last part of the path, so two accounts share the folder above it.
    EXPECT_EQ(QFileInfo(first).path(), QFileInfo(second).path());
}

// Another user's folder under a shared download path must not stop ours.
TEST_F(DownloadPaths, AnotherUsersProductFolderGivesWayToOurOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user needs root";
    QTemporaryDir shared;
    Vellora::Settings().setDownloadPath(shared.path());
    const QString foreign = shared.path() + QStringLiteral("/Vellora");
    ASSERT_TRUE(QDir().mkdir(foreign));
    // Handed over after it is made, because the path must hold a folder that exists but is not
    // ours.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);

    // The replacement carries the user's number, "Vellora-0" for root, so that users sharing a
    // download path do not meet in one folder.
    const QString own = shared.path() + QStringLiteral("/Vellora-") + QString::number(::geteuid());
    EXPECT_EQ(LocalFile::getDownloadPath(), own + QLatin1Char('/') + Config::Instance()->getKeyHashed());
    QString reason;
    EXPECT_TRUE(LocalFile::isDownloadPathPrivate(&reason)) << reason.toStdString();
    EXPECT_EQ(modeOf(own), 0700u);
    // The foreign folder must be left as it was, without an account folder inside.
    EXPECT_TRUE(QDir(foreign).isEmpty());
}

TEST_F(DownloadPaths, ADirectoryThatCannotBeMadeIsReportedWithItsCause)
{
    QTemporaryDir root;
    const QString file = root.path() + QStringLiteral("/file");
    // Opening makes the empty file, and the temporary object closes it at once. A file in place of
    // a folder makes mkdir fail for root too, where missing rights would not.
    QFile(file).open(QIODevice::WriteOnly);
    Vellora::Settings().setDownloadPath(file);

    QString reason;
    EXPECT_FALSE(LocalFile::isDownloadPathPrivate(&reason));
    EXPECT_EQ(reason, file + QStringLiteral("/Vellora: cannot be made: Not a directory"));
}

TEST(PrivateDirectory, RejectsWhatOthersCouldUse)
{
    QTemporaryDir root;
    const QString own = root.path() + QStringLiteral("/own");
    Vellora::makePrivateDirectory(own);
    EXPECT_TRUE(Vellora::isPrivateDirectory(own));

    QString reason;
    const QString link = root.path() + QStringLiteral("/link");
    // The target would pass the check, so the refusal comes from the link itself.
    ASSERT_EQ(::symlink(QFile::encodeName(own).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_FALSE(Vellora::isPrivateDirectory(link, &reason));
    EXPECT_EQ(reason, QStringLiteral("not a directory"));

    const QString open = root.path() + QStringLiteral("/open");
    // Made private first and opened by chmod(), whose mode does not depend on the umask.
    Vellora::makePrivateDirectory(open);
    ::chmod(QFile::encodeName(open).constData(), 0777);
    EXPECT_FALSE(Vellora::isPrivateDirectory(open, &reason));
    EXPECT_EQ(reason, QStringLiteral("writable by others"));

    // Only the verdict is compared here; the reason for a missing path is checked in the next
    // test.
    EXPECT_FALSE(Vellora::isPrivateDirectory(root.path() + QStringLiteral("/missing"), &reason));

    // Owned by someone else: only root can make one here.
    if (::geteuid() == 0) {
        const QString foreign = root.path() + QStringLiteral("/foreign");
        Vellora::makePrivateDirectory(foreign);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_FALSE(Vellora::isPrivateDirectory(foreign, &reason));
        EXPECT_EQ(reason, QStringLiteral("owned by another user"));
    }
}

// What is opened is what was checked: a link to a directory of ours is not
// gone through.
TEST(PrivateDirectory, OpensOnlyADirectoryOfOursThatOthersCannotWrite)
{
    QTemporaryDir root;
    // Paths are kept as encoded bytes because the system calls below take them in that form.
    const QByteArray own = QFile::encodeName(root.path()) + "/own";
    ASSERT_EQ(::mkdir(own.constData(), 0700), 0);
    const QByteArray link = QFile::encodeName(root.path()) + "/link";
    ASSERT_EQ(::symlink(own.constData(), link.constData()), 0);
    const QByteArray open = QFile::encodeName(root.path()) + "/open";
    ASSERT_EQ(::mkdir(open.constData(), 0700), 0);
    // mkdir() would pass 0770 through the umask, and the group's write right might be lost.
    ASSERT_EQ(::chmod(open.constData(), 0770), 0);
    const QByteArray file = QFile::encodeName(root.path()) + "/file";
    QFile(QFile::decodeName(file)).open(QIODevice::WriteOnly);
    const QByteArray foreign = QFile::encodeName(root.path()) + "/foreign";
    ASSERT_EQ(::mkdir(foreign.constData(), 0700), 0);
    // For other users the folder stays their own, and the table then expects it to open.
    const bool asRoot = ::geteuid() == 0;  // only root can hand it to someone else
    if (asRoot) {
        ASSERT_EQ(::chown(foreign.constData(), 65534, 65534), 0);
    }

    const struct
    {
        QByteArray path;
        // The text expected when opening fails, so one field holds both the verdict and the
        // reason.
        const char* reason;  // null: opened
    } cases[] = {
        {own, nullptr},
        {link, "not a directory"},
        {file, "not a directory"},
        {open, "writable by others"},
        {foreign, asRoot ? "owned by another user" : nullptr},
        {QFile::encodeName(root.path()) + "/missing", "No such file or directory"},
    };
    for (const auto& c : cases) {
        QString reason;
        // Returns a descriptor that the caller has to close, or -1 with the reason filled in.
        const int directory = Vellora::openPrivateDirectory(QFile::decodeName(c.path), &reason);
        EXPECT_EQ(directory != -1, !c.reason) << c.path.constData();
        if (directory != -1)
            ::close(directory);
        else
            EXPECT_EQ(reason, QString::fromLatin1(c.reason)) << c.path.constData();
    }
}

// Keepers may be nested. While one is alive a change of the stored path has no effect, so files of
// one update do not end up in two folders.
TEST_F(DownloadPaths, AKeptDirectoryHoldsUntilTheLastKeeperGoes)
{
    QTemporaryDir first;
    QTemporaryDir second;
    Vellora::Settings().setDownloadPath(first.path());
    {
        const LocalFile::KeptDownloadPath outer;
        EXPECT_EQ(LocalFile::getDownloadPath(), accountDirectory(first.path()));
        // The setting changes under the outer keeper, before the inner one is made, which must
        // still join the path already held.
        Vellora::Settings().setDownloadPath(second.path());
        {
            const LocalFile::KeptDownloadPath inner;
            EXPECT_EQ(LocalFile::getDownloadPath(), accountDirectory(first.path()));
        }
        // The end of the inner keeper must not release the path, as the outer one is still alive.
        EXPECT_EQ(LocalFile::getDownloadPath(), accountDirectory(first.path()));
    }
    // With no keeper left the stored path is read again.
    EXPECT_EQ(LocalFile::getDownloadPath(), accountDirectory(second.path()));
    {
        const LocalFile::KeptDownloadPath next;
        // A new keeper takes the current path and not the one held earlier.
        EXPECT_EQ(LocalFile::getDownloadPath(), accountDirectory(second.path()));
    }
}

// Kept for an update, the folder is still looked at before each write.
TEST_F(DownloadPaths, AKeptDirectoryIsStillCheckedEachTime)
{
    QTemporaryDir root;
    Vellora::Settings().setDownloadPath(root.path());
    // Lives to the end of the test, so the path stays the same while the folder behind it is
    // changed.
    const LocalFile::KeptDownloadPath kept;
    const QString folder = LocalFile::getDownloadPath();
    QString reason;
    ASSERT_TRUE(LocalFile::isDownloadPathPrivate(&reason)) << reason.toStdString();

    // Opened meanwhile: closed again when looked at.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    EXPECT_TRUE(LocalFile::isDownloadPathPrivate(&reason)) << reason.toStdString();
    // The check repairs as well as reports: a folder of our own goes from 0777 back to 0700.
    EXPECT_EQ(modeOf(folder), 0700u);

    // Replaced by a link: refused.
    QTemporaryDir elsewhere;
    // The new target is a private directory of the same user, so ownership and mode would pass;
    // being a link is enough to be refused.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_FALSE(LocalFile::isDownloadPathPrivate(&reason));
    EXPECT_EQ(reason, folder + QStringLiteral(": not a directory"));
}

// A folder of the user's own that others may write, made by a tool's plain
// mkdir under umask 002, say, is closed to the user alone and used.
TEST_F(DownloadPaths, OwnFoldersOpenToOthersAreClosedAndUsed)
{
    // Modes of the upper and the lower folder. One may be right while the other is not, so both
    // have to be looked at.
    const struct
    {
        const char* name;
        mode_t productMode;
        mode_t accountMode;
    } cases[] = {
        {"the product folder open to its group", 0775, 0700},
        {"the account folder open to its group", 0700, 0775},
        {"both open to all", 0777, 0777},
        {"both open to all with the sticky bit", 01777, 01777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case, so that no folder closed by the case before is reused.
        QTemporaryDir root;
        Vellora::Settings().setDownloadPath(root.path());
        const QString account = accountDirectory(root.path());
        const QString product = QFileInfo(account).path();
        ASSERT_TRUE(QDir().mkpath(account));
        // Set by chmod() after both folders exist, since mkpath() would apply the umask.
        ASSERT_EQ(::chmod(QFile::encodeName(product).constData(), c.productMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(account).constData(), c.accountMode), 0);

        QString reason;
        EXPECT_TRUE(LocalFile::isDownloadPathPrivate(&reason)) << reason.toStdString();
        // The path is still the usual one: for a folder of one's own there is no move to the name
        // with the user's number.
        EXPECT_EQ(LocalFile::getDownloadPath(), account);
        // The full mode is compared, so the sticky bit of 01777 has to be gone too.
        EXPECT_EQ(modeOf(product), 0700u);
        EXPECT_EQ(modeOf(account), 0700u);
    }
}

}  // namespace
