// The runner as an unprivileged user, with stand-ins for the elevation
// programs over /usr/bin in a private mount namespace; and as root.
#include "casename.h"
#include "testdeadline.h"
#include "programrun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The same number stands as text in runProbe()'s setpriv arguments. The two must agree, or the
// probe would run as a user who does not own the work directory.
constexpr uid_t kNobody = 65534;
// A file at kInside + "/x" for the probe is path("x") for the test outside, so both sides can use
// the one directory under two names.
const QString kInside = QStringLiteral("/mnt/work");  // the work directory inside the namespace
// The blank in the name shows up a path that gets split into two arguments on its way.
const QString kDestination = kInside + QStringLiteral("/installed tool");
const QString kNeedsRights = QStringLiteral(" needs administrative privileges. Please enter your password.");

// What the probe printed, "name=value" per line; "exit" may come more than once.
struct ProbeRun
{
    // Values of a repeated name are kept in the order they were printed.
    QMap<QString, QStringList> values;
    // The first value of that name, or an empty string if the probe printed none.
    QString value(const char* name) const { return values.value(QString::fromLatin1(name)).value(0); }
};

// One row of the table: what runProbe() is given, and the record that must be there afterwards.
struct ElevationCase
{
    const char* name;
    QStringList standIns;
    bool asNobody;
    const char* kind;  // "install" or "copy"
    // The program expected to have been started, and its arguments.
    QString recorded;
    // A function and not a list, because the paths of the package and the client are known only
    // once the probe has printed them.
    std::function<QStringList(const QString& package, const QString& client)> arguments;
};

void PrintTo(const ElevationCase& c, std::ostream* os)
{
    *os << c.name;
}

class ElevationRun : public testing::Test
{
protected:
    // Lays out the work directory and hands it to nobody. The order matters: an entry made after
    // the walk over the directory would stay root's, and the probe running as nobody could not
    // write to it.
    void SetUp() override
    {
        // The skip returns from SetUp() and keeps the test's body from running, so the code below
        // and the tests can count on being root.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: it mounts stand-in elevation programs over /usr/bin in a private mount "
                            "namespace and runs the runner as the user nobody";
        ASSERT_TRUE(m_work.isValid());
        for (const char* dir : {"home", "config", "tmp", "runtime", "records"})
            ASSERT_TRUE(QDir(m_work.path()).mkdir(QString::fromLatin1(dir)));
        // XDG_RUNTIME_DIR points here later, and Qt expects that directory to be open to its owner
        // alone (0700).
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The user nobody may be unable to reach the build and source trees
        // (a checkout under a private folder): what runs as nobody is copied
        // into the work directory, which is nobody's.
        ASSERT_TRUE(QFile::copy(QStringLiteral(COMMANDER_PROBE), path(QStringLiteral("commander_probe"))));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ELEVATION_DIR "/recorder.sh"), path(QStringLiteral("recorder.sh"))));
        // Walks the subdirectories too, so the two files copied above change owner along with the
        // five directories.
        QDirIterator entries(m_work.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        ASSERT_EQ(::chown(QFile::encodeName(m_work.path()).constData(), kNobody, kNobody), 0);
        while (entries.hasNext())
            ASSERT_EQ(::chown(QFile::encodeName(entries.next()).constData(), kNobody, kNobody), 0);
    }

    QString path(const QString& name) const { return m_work.filePath(name); }

    ProbeRun runProbe(const QStringList& standIns, bool asNobody, const char* kind)
    {
        QStringList arguments{QStringLiteral("-m"),
                              QStringLiteral("--propagation"),
                              QStringLiteral("private"),
                              QStringLiteral(ELEVATION_DIR "/with_stand_ins.sh"),
                              m_work.path(),
                              QStringLiteral(ELEVATION_DIR "/recorder.sh")};
        arguments << standIns << QStringLiteral("--");
        // Rights are dropped this late because mounting needs root. Without --clear-groups the
        // probe would keep root's supplementary groups.
        if (asNobody)
            arguments << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
                      << QStringLiteral("--clear-groups");
        // The probe gets recorder.sh as its source file, which is why the copy tests compare the
        // destination with that script.
        arguments << kInside + QStringLiteral("/commander_probe") << QString::fromLatin1(kind)
                  << kInside + QStringLiteral("/recorder.sh") << kDestination;

        // Starts from the caller's environment, so PATH and the like stay, and replaces the
        // variables that lead to a user's folders, to keep the run off the real ones.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), kInside + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), kInside + QStringLiteral("/config"));
        // Root's downloads lie in root's own folder (the namespace's /mnt):
        // root runs no package from a folder that nobody could change.
        environment.insert(QStringLiteral("TMPDIR"),
                           asNobody ? kInside + QStringLiteral("/tmp") : QStringLiteral("/mnt"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), kInside + QStringLiteral("/runtime"));
        // Lies in the work directory, so records() can read it from outside once the namespace is
        // gone.
        environment.insert(QStringLiteral("VE_RECORD_DIR"), kInside + QStringLiteral("/records"));
        const ProgramResult result = runProgram(QStringLiteral("unshare"), arguments, environment, m_work.path(),
                                                testDeadlineMs(std::chrono::seconds(120)));
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        // After a failure the output is still parsed, and the caller may see missing values.
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();

        ProbeRun run;
        // Splits at the first "=" alone: "package=/a=b" gives the name "package" and the value
        // "/a=b".
        for (const QString& line :
             QString::fromUtf8(result.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            run.values[line.section(QLatin1Char('='), 0, 0)] << line.section(QLatin1Char('='), 1);
        return run;
    }

    // Every record the stand-ins and the package left, by program name.
    QMap<QString, QStringList> records() const
    {
        QMap<QString, QStringList> recorded;
        const QDir dir(path(QStringLiteral("records")));
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Arguments end in a zero byte, so blanks, line feeds and empty arguments survive. The
            // bytes "U1", 0, "x", 0 split into "U1", "x" and an empty rest, which is taken off
            // below. An empty file splits into that rest alone and becomes an empty list.
            QStringList arguments;
            for (const QByteArray& argument : file.readAll().split('\0'))
                arguments << QString::fromUtf8(argument);
            arguments.removeLast();  // after the last terminator
            recorded[name] = arguments;
        }
        return recorded;
    }

    static QByteArray readFile(const QString& name)
    {
        QFile file(name);
        // The marker tells a file that cannot be opened from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The destination the probe's copies write to, as seen from outside.
    QByteArray installed() const { return readFile(path(QStringLiteral("installed tool"))); }

    // Removed with its contents when the fixture is destroyed, so no test sees another's records.
    QTemporaryDir m_work;
};

class Elevation : public ElevationRun, public testing::WithParamInterface<ElevationCase>
{
};

TEST_P(Elevation, StartsTheExpectedProgram)
{
    const ElevationCase& c = GetParam();
    const ProbeRun run = runProbe(c.standIns, c.asNobody, c.kind);
    // Stops here if the run failed, as the package and client paths used below might then be
    // missing.
    ASSERT_EQ(run.value("run"), QStringLiteral("true"));
    // Comparing the whole list also catches an end that is reported twice.
    EXPECT_EQ(run.values.value(QStringLiteral("exit")), QStringList{"0"});

    QMap<QString, QStringList> expected;
    if (!c.recorded.isEmpty())
        expected[c.recorded] = c.arguments(run.value("package"), run.value("client"));
    // The whole map is compared: a second program started beside the expected one fails the case
    // as well.
    EXPECT_EQ(records(), expected);
}

QStringList installArguments(const QString&, const QString&)
{
    // The blank in the second argument must come through without splitting it.
    return {"--to", "/opt/pen tablet", "U1"};
}

QStringList elevatedInstallArguments(const QString& package, const QString&)
{
    // An elevation program gets the package as its first argument, followed by the package's own.
    // Started directly, the package is the program and drops out of the list.
    return QStringList{package} + installArguments(package, QString());
}

const QStringList kAll{"gksudo", "kdesudo", "pkexec"};

INSTANTIATE_TEST_SUITE_P(
    Table, Elevation,
    testing::Values(
        ElevationCase{"install under gksudo first", kAll, true, "install", "gksudo", elevatedInstallArguments},
        ElevationCase{"install under kdesudo second",
                      {"kdesudo", "pkexec"},
                      true,
                      "install",
                      "kdesudo",
                      elevatedInstallArguments},
        ElevationCase{"install under pkexec last", {"pkexec"}, true, "install", "pkexec", elevatedInstallArguments},
        ElevationCase{"install without elevation program", {}, true, "install", "setup.sh", installArguments},
        ElevationCase{"copy under gksudo", kAll, true, "copy", "gksudo",
                      [](const QString& package, const QString& client) {
                          // The client and its -copy are one argument here and under kdesudo, but
                          // two under pkexec.
                          return QStringList{"--description", "Pen Tablet", client + " -copy", package, kDestination};
                      }},
        ElevationCase{
            "copy under kdesudo",
            {"kdesudo"},
            true,
            "copy",
            "kdesudo",
            [](const QString& package, const QString& client) {
                return QStringList{"--comment", "Pen Tablet" + kNeedsRights, client + " -copy", package, kDestination};
            }},
        ElevationCase{"copy under pkexec",
                      {"pkexec"},
                      true,
                      "copy",
                      "pkexec",
                      [](const QString& package, const QString& client) {
                          return QStringList{client, "-copy", package, kDestination};
                      }},
        ElevationCase{"root installs without elevation", kAll, false, "install", "setup.sh", installArguments}),
    CaseNameOf());

// No elevation program: the client copies with its own -copy utility in a
// second process, with the rights it has.
TEST_F(ElevationRun, CopyWithoutElevationProgramRunsTheClientsOwnCopy)
{
    const ProbeRun run = runProbe({}, true, "copy");
    EXPECT_EQ(run.value("run"), QStringLiteral("true"));
    EXPECT_EQ(run.values.value(QStringLiteral("exit")), QStringList{"0"});
    // Equal contents show that the copy was made; the script itself is not run, so it leaves no
    // record.
    EXPECT_EQ(installed(), readFile(QStringLiteral(ELEVATION_DIR "/recorder.sh")));
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(ElevationRun, RootCopiesInTheProcess)
{
    const ProbeRun run = runProbe(kAll, false, "copy");
    EXPECT_EQ(run.value("run"), QStringLiteral("true"));
    EXPECT_EQ(run.values.value(QStringLiteral("exit")), QStringList{"0"});
    EXPECT_EQ(installed(), readFile(QStringLiteral(ELEVATION_DIR "/recorder.sh")));
    EXPECT_TRUE(records().isEmpty());
}

}  // namespace
