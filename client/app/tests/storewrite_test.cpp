// Every writer of the settings store on a small full file system: the store
// is the old one byte for byte or the new one, never empty or cut; the runs
// that exist to write it end with 1 when they could not, the others with
// their own code; a failed write leaves an ERROR line.
#include "childtest.h"
#include "parameters/config.h"
#include "store/iniwriter.h"
#include "isolatedenvironment.h"
#include "programrun.h"
#include "store/recordbatch.h"
#include "store/settings.h"
#include "testdeadline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>

#include <sys/statvfs.h>

namespace {

using Vellora::Config;

const QString kKey = QStringLiteral("store-key");
constexpr qint64 kPage = 4096;

QString configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

QString storeDirectory()
{
    return configHome() + QStringLiteral("/Vellora");
}

QString storeFile()
{
    return storeDirectory() + QStringLiteral("/Client.conf");
}

QString logFile()
{
    return qEnvironmentVariable("HOME") + QStringLiteral("/run.log");
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString under(const QString& key)
{
    return Config::Instance()->getKeyHashed() + QLatin1Char('/') + key;
}

// Two hundred registered products: a store of a few pages.
QMap<QString, QVariant> oldStore()
{
    QMap<QString, QVariant> values;
    for (int i = 1; i <= 200; ++i)
        values.insert(under(QStringLiteral("Registered/P%1/Version").arg(i, 3, 10, QLatin1Char('0'))),
                      QStringLiteral("1.0"));
    return values;
}

using Change = std::function<void(QMap<QString, QVariant>&)>;

struct Writer
{
    const char* name;
    // A veclient run with these arguments, or the process's own store calls.
    QStringList arguments;
    std::function<void()> inProcess;
    Change change;
    // Of the run: when its write went through, and when it did not.
    int codeWritten;
    int codeNotWritten;
};

QString clientDirectory()
{
    return QFileInfo(QStringLiteral(VECLIENT_PATH)).absolutePath();
}

Vellora::Update installedUpdate()
{
    Vellora::Update update;
    update.setCode(QStringLiteral("U7"));
    update.setType(2);
    return update;
}

const Writer kWriters[] = {
    {"register",
     {"-register", "-pc", "P999", "-v", "2.0"},
     {},
     [](QMap<QString, QVariant>& v) { v.insert(under("Registered/P999/Version"), "2.0"); },
     0,
     1},
    {"unregister",
     {"-unregister", "-pc", "P001", "-v", "1.0"},
     {},
     [](QMap<QString, QVariant>& v) { v.remove(under("Registered/P001/Version")); },
     0,
     1},
    // Every run records the client's directory; this one then ends for want of a product version.
    {"clientDirectory",
     {"-update"},
     {},
     [](QMap<QString, QVariant>& v) {
         v.insert(under("ClientPath/" + Config::Instance()->getKeyHashed()), clientDirectory());
     },
     102,
     102},
    {"installRecords",
     {},
     [] {
         const auto batch = Vellora::Settings::openRecordBatch();
         Vellora::Settings().setUpdate(installedUpdate(), QStringLiteral("/packages/u7.run"), 0);
     },
     [](QMap<QString, QVariant>& v) {
         v.insert(under("Update/U7/Result"), 0);
         v.insert(under("Update/U7/File"), "/packages/u7.run");
         v.insert(under("Update/U7/Type"), 2);
     },
     0,
     0},
    // Entries changed by key, as tools and tests do.
    {"everyEntryCleared", {}, [] { Vellora::Settings().clear(); }, [](QMap<QString, QVariant>& v) { v.clear(); }, 0, 0},
    {"versionMapping",
     {},
     [] {
         Config asked;
         asked.setVersion(QStringLiteral("1.0"));
         asked.setVersionCode(QStringLiteral("V10"));
         Vellora::Product product;
         product.setCode(QStringLiteral("P002"));
         product.setName(QStringLiteral("Pen"));
         Vellora::ProductVersion target;
         target.setVersion(QStringLiteral("2.0"));
         target.setCode(QStringLiteral("V20"));
         target.setName(QStringLiteral("Pen 2.0"));
         Vellora::Settings().setNewVersion(&asked, product, target);
     },
     [](QMap<QString, QVariant>& v) {
         const QString base = QStringLiteral("CurrentVersion/P002/");
         v.insert(under(base + "Name"), "Pen");
         v.insert(under(base + "Old/Version"), "1.0");
         v.insert(under(base + "Old/Code"), "V10");
         v.insert(under(base + "Version/Version"), "2.0");
         v.insert(under(base + "Version/Code"), "V20");
         v.insert(under(base + "Version/Name"), "Pen 2.0");
     },
     0,
     0},
};

enum class Room
{
    None,
    LessThanOneWrite,
    OneWrite
};

struct Case
{
    const Writer* writer;
    Room room;
};

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    static const char* const rooms[] = {"NoRoom", "LessThanOneWrite", "RoomForOneWrite"};
    return std::string(info.param.writer->name) + "_" + rooms[static_cast<int>(info.param.room)];
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const Writer& writer : kWriters) {
        for (const Room room : {Room::None, Room::LessThanOneWrite, Room::OneWrite})
            cases.push_back({&writer, room});
    }
    return cases;
}

qint64 pages(qint64 bytes)
{
    return (bytes + kPage - 1) / kPage;
}

qint64 freePages(const QString& directory)
{
    struct statvfs info = {};
    if (::statvfs(QFile::encodeName(directory).constData(), &info) != 0)
        return -1;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize) / kPage;
}

// Fills the file system but for the given number of pages.
bool leaveFree(qint64 wanted)
{
    QFile filler(configHome() + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray page(kPage, 'x');
    for (qint64 n = freePages(configHome()) - wanted; n > 0; --n) {
        if (filler.write(page) != kPage)
            return false;
    }
    return filler.flush() && freePages(configHome()) == wanted;
}

class StoreOnAFullDisk : public testing::TestWithParam<Case>
{
};

TEST_P(StoreOnAFullDisk, KeepsTheOldStoreOrHoldsTheNewOne)
{
    RUN_CASE_WITH_PRIVATE_MOUNTS();
    const SmallFileSystem small(configHome(), "1m");
    ASSERT_TRUE(small.error().isEmpty()) << small.error().toStdString();
    Config::Instance()->setKey(kKey);
    Config::Instance()->setLogging(logFile());
    const Writer& writer = *GetParam().writer;

    const QMap<QString, QVariant> before = oldStore();
    QMap<QString, QVariant> after = before;
    writer.change(after);
    const QByteArray old = Vellora::writeIniText(before).value();
    const QByteArray written = Vellora::writeIniText(after).value();
    ASSERT_TRUE(QDir().mkpath(storeDirectory()));
    {
        QFile store(storeFile());
        ASSERT_TRUE(store.open(QIODevice::WriteOnly) && store.write(old) == old.size());
    }
    Vellora::Settings().getDownloadPath();  // the store's lock file is made once, empty

    // One write needs the new text beside the old one, and the library's
    // lock file of one page.
    const qint64 oneWrite = pages(written.size()) + 1;
    const qint64 room = GetParam().room == Room::None               ? 0
                        : GetParam().room == Room::LessThanOneWrite ? oneWrite - 1
                                                                    : oneWrite;
    ASSERT_TRUE(leaveFree(room));

    std::optional<int> code;
    if (writer.inProcess) {
        writer.inProcess();
    } else {
        const QStringList arguments = writer.arguments + QStringList{"-k", kKey, "-log", logFile()};
        const ProgramResult run =
            runProgram(QStringLiteral(VECLIENT_PATH), arguments, QProcessEnvironment::systemEnvironment(),
                       QDir::homePath(), testDeadlineMs());
        ASSERT_TRUE(run.finished && !run.crashed) << run.standardError.toStdString();
        code = run.exitCode;
    }

    const bool fits = GetParam().room == Room::OneWrite;
    EXPECT_EQ(contentOf(storeFile()), fits ? written : old);
    EXPECT_EQ(QDir(storeDirectory()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Client.conf", "Client.conf.writelock"}));
    if (code) {
        EXPECT_EQ(*code, fits ? writer.codeWritten : writer.codeNotWritten);
    }
    // With the system's reason, also when there is no room for the
    // library's temporary file at all.
    const QString reason = room == 0 ? QStringLiteral("no file can be written beside it: No space left on device")
                                     : QStringLiteral("No space left on device");
    const QString errorLine =
        QStringLiteral("LOG: ERROR: The settings store %1 was not written: %2 \n").arg(storeFile(), reason);
    EXPECT_EQ(QString::fromUtf8(contentOf(logFile())).contains(errorLine), !fits) << contentOf(logFile()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writers, StoreOnAFullDisk, testing::ValuesIn(allCases()), caseName);

}  // namespace
