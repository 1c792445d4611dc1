// The system description, fed from release files and a stand-in uname.
#include "service/osdetection.h"

#include "casename.h"
#include "programrun.h"
#include "service/systemvaluesqueue.h"
#include "testdeadline.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

using Vellora::OSDetection;
using Vellora::SystemSources;

namespace {

// What the stand-in uname prints and ends with.
struct Uname
{
    bool present;
    QByteArray output;
    int exitCode;
};

const Uname kNoUname = {false, QByteArray(), 0};

Uname prints(const QByteArray& output, int exitCode = 0)
{
    return {true, output, exitCode};
}

struct LinuxVersionCase
{
    const char* name;
    const char* lsbRelease;  // null: no such file
    const char* osRelease;
    Uname release;
    const char* desktopSession;  // null: not set
    const char* expected;
};

void PrintTo(const LinuxVersionCase& c, std::ostream* os)
{
    *os << c.name;
}

const char kUbuntuOsRelease[] = "NAME=\"Ubuntu\"\nPRETTY_NAME=\"Ubuntu 18.04.1 LTS\"\nID=ubuntu\n";

const LinuxVersionCase kLinuxVersionCases[] = {
    {"description in double quotes", "DISTRIB_ID=Ubuntu\nDISTRIB_DESCRIPTION=\"Ubuntu 18.04.1 LTS\"\n", nullptr,
     kNoUname, nullptr, "Ubuntu 18.04.1 LTS"},
    {"empty description still wins over os-release", "DISTRIB_DESCRIPTION=\"\"\n", kUbuntuOsRelease, kNoUname, nullptr,
     ""},
    {"single quotes stay", "DISTRIB_DESCRIPTION='Debian 12'\n", nullptr, kNoUname, nullptr, "'Debian 12'"},
    {"value cut at its own equals sign", "DISTRIB_DESCRIPTION=\"a=b c\"\n", nullptr, kNoUname, nullptr, "a"},
    {"blanks simplified", "DISTRIB_DESCRIPTION=   \"Linux   Mint \t 21\"  \n", nullptr, kNoUname, nullptr,
     "Linux Mint 21"},
    {"key anywhere in the line, first line wins", "# DISTRIB_DESCRIPTION=\"Old\"\nDISTRIB_DESCRIPTION=\"New\"\n",
     nullptr, kNoUname, nullptr, "Old"},
    {"line naming the key without equals sign is passed over",
     "# DISTRIB_DESCRIPTION follows\nDISTRIB_DESCRIPTION=\"New\"\n", nullptr, kNoUname, nullptr, "New"},
    {"key is case sensitive", "distrib_description=\"lower\"\n", kUbuntuOsRelease, kNoUname, nullptr,
     "Ubuntu 18.04.1 LTS"},
    {"lsb-release without the key falls to os-release", "DISTRIB_ID=Ubuntu\n", kUbuntuOsRelease, kNoUname, nullptr,
     "Ubuntu 18.04.1 LTS"},
    {"windows line ends", "DISTRIB_DESCRIPTION=\"Crlf OS\"\r\n", nullptr, kNoUname, nullptr, "Crlf OS"},
    {"neither file: kernel release and desktop", nullptr, nullptr, prints("4.15.0-20-generic\n"), "ubuntu",
     "Linux 4.15 (ubuntu)"},
    {"os-release without the key falls to uname", nullptr, "NAME=Debian\n", prints("6.1.0-13-amd64\n"), "gnome",
     "Linux 6.1 (gnome)"},
    {"desktop not set", nullptr, nullptr, prints("5.10.0\n"), nullptr, "Linux 5.10 (unknown)"},
    {"desktop set but empty", nullptr, nullptr, prints("5.10.0\n"), "", "Linux 5.10 ()"},
    {"two-part release keeps its line feed", nullptr, nullptr, prints("6.1\n"), "kde", "Linux 6.1\n (kde)"},
    {"release without a dot", nullptr, nullptr, prints("6\n"), "kde", "Linux 6\n (kde)"},
    {"uname fails", nullptr, nullptr, prints("6.1.0\n", 1), "kde", "Linux (kde)"},
    // A start failure is a failure, not a successful run that printed nothing.
    {"uname cannot be started", nullptr, nullptr, kNoUname, "kde", "Linux (kde)"},
};

// A directory with the files and the stand-in program one case asks for.
class FakeSystem
{
public:
    FakeSystem()
    {
        if (!m_dir.isValid())
            ADD_FAILURE() << "no temporary directory";
        m_sources.lsbReleaseFile = m_dir.filePath(QStringLiteral("lsb-release"));
        m_sources.osReleaseFile = m_dir.filePath(QStringLiteral("os-release"));
        m_sources.macVersionFile = m_dir.filePath(QStringLiteral("SystemVersion.plist"));
        m_sources.unameProgram = m_dir.filePath(QStringLiteral("uname"));
        m_sources.environment.remove(QStringLiteral("DESKTOP_SESSION"));
    }

    void writeFile(const QString& path, const char* contents)
    {
        if (!contents)
            return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // A shell script that prints the bytes given, octal-escaped, for -r or -m.
    void writeUname(const char* argument, const Uname& uname)
    {
        if (!uname.present)
            return;
        QByteArray format;
        for (const char byte : uname.output)
            format += '\\' + QByteArray::number(static_cast<unsigned char>(byte), 8).rightJustified(3, '0');
        QFile script(m_sources.unameProgram);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n[ \"$1\" = " + QByteArray(argument) + " ] || exit 99\nprintf '" + format + "'\nexit "
                     + QByteArray::number(uname.exitCode) + "\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A uname for -m that prints the word of the moment and its own process
    // id, so that every run is told apart, and counts its runs; the run that
    // comes first also runs the shell command `firstRunWaits` before it prints.
    void writeUnameNamingItsRun(const QByteArray& firstRunWaits)
    {
        setUnameWord("run");
        QFile script(m_sources.unameProgram);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\n[ \"$1\" = -m ] || exit 99\necho >>\"$0.runs\"\nword=$(cat \"$0.word\")\n"
            "if mkdir \"$0.first\" 2>/dev/null; then "
            + firstRunWaits + "; fi\necho \"$word $$\"\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // For writeUnameNamingItsRun(): how many runs there were so far.
    int unameRuns() const
    {
        QFile runs(m_sources.unameProgram + QStringLiteral(".runs"));
        return runs.open(QIODevice::ReadOnly) ? runs.readAll().count('\n') : 0;
    }

    // For writeUnameNamingItsRun(): the first run waits until releaseFirstRun().
    static QByteArray untilReleased() { return "until [ -e \"$0.go\" ]; do sleep 0.01; done"; }
    void releaseFirstRun()
    {
        QFile go(m_sources.unameProgram + QStringLiteral(".go"));
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    }

    // The word that uname runs started from now on print; the runs under way
    // read the one before.
    void setUnameWord(const char* word)
    {
        QSaveFile file(m_sources.unameProgram + QStringLiteral(".word"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(word);
        ASSERT_TRUE(file.commit());
    }

    void setDesktopSession(const char* value)
    {
        if (value)
            m_sources.environment.insert(QStringLiteral("DESKTOP_SESSION"), QString::fromUtf8(value));
    }

    const SystemSources& sources() const { return m_sources; }

private:
    QTemporaryDir m_dir;
    SystemSources m_sources;
};

class LinuxVersion : public testing::TestWithParam<LinuxVersionCase>
{
};

TEST_P(LinuxVersion, DescribesTheSystem)
{
    const LinuxVersionCase& c = GetParam();
    FakeSystem system;
    system.writeFile(system.sources().lsbReleaseFile, c.lsbRelease);
    system.writeFile(system.sources().osReleaseFile, c.osRelease);
    system.writeUname("-r", c.release);
    system.setDesktopSession(c.desktopSession);
    EXPECT_EQ(OSDetection::getLinuxVersion(system.sources()), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, LinuxVersion, testing::ValuesIn(kLinuxVersionCases), CaseNameOf());

struct ArchCase
{
    const char* name;
    Uname machine;
    QString expected;
};

void PrintTo(const ArchCase& c, std::ostream* os)
{
    *os << c.name;
}

const ArchCase kArchCases[] = {
    {"output kept with its line feed", prints("x86_64\n"), QStringLiteral("x86_64\n")},
    {"output ends at a NUL byte", prints(QByteArray("arm\0tail", 8)), QStringLiteral("arm")},
    {"empty output", prints(""), QString()},
    {"uname fails", prints("x86_64\n", 2), QStringLiteral("unknown")},
    // A start failure is a failure, not a successful run that printed nothing.
    {"uname cannot be started", kNoUname, QStringLiteral("unknown")},
};

class Arch : public testing::TestWithParam<ArchCase>
{
};

TEST_P(Arch, IsWhatUnamePrints)
{
    FakeSystem system;
    system.writeUname("-m", GetParam().machine);
    EXPECT_EQ(OSDetection::getArch(system.sources()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Arch, testing::ValuesIn(kArchCases), CaseNameOf());

TEST(RealSystem, ArchIsTheOutputOfUnameM)
{
    const ProgramResult uname = runProgram(QStringLiteral("uname"), {QStringLiteral("-m")},
                                           QProcessEnvironment::systemEnvironment(), QDir::currentPath());
    ASSERT_EQ(uname.exitCode, 0);
    EXPECT_EQ(OSDetection::getArch(), QString::fromLocal8Bit(uname.standardOutput));
    EXPECT_FALSE(OSDetection::getOS().isEmpty());
}

// What a queue handed back, in the order it did, and how many values reached
// it from its runs (each comes as a queued call to the queue).
class GatheredValues : public QObject
{
public:
    explicit GatheredValues(Vellora::SystemValuesQueue& queue)
    {
        QObject::connect(
            &queue, &Vellora::SystemValuesQueue::gathered,
            [this](int index, const Vellora::SystemValues& values) { m_values.emplace_back(index, values); });
        queue.installEventFilter(this);
    }

    bool waitFor(size_t count) const
    {
        return QTest::qWaitFor([&] { return m_values.size() >= count; }, testDeadlineMs());
    }
    bool waitForArrivals(int count) const
    {
        return QTest::qWaitFor([&] { return m_arrivals >= count; }, testDeadlineMs());
    }
    const std::vector<std::pair<int, Vellora::SystemValues>>& values() const { return m_values; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++m_arrivals;
        return false;
    }

private:
    std::vector<std::pair<int, Vellora::SystemValues>> m_values;
    int m_arrivals = 0;
};

TEST(SystemValuesQueue, HandsBackEveryRunInTheOrderAskedThoughTheyEndOutOfOrder)
{
    FakeSystem system;
    system.writeFile(system.sources().osReleaseFile, "PRETTY_NAME=\"Test OS\"\n");
    system.writeUnameNamingItsRun("sleep 0.5");
    Vellora::SystemValuesQueue queue;
    GatheredValues gathered(queue);

    const int count = 12;
    queue.start(count, system.sources());
    // Each run hands back once: the last index proves every run had its turn.
    ASSERT_TRUE(gathered.waitFor(count));

    ASSERT_EQ(gathered.values().size(), size_t(count));
    QSet<QString> runs;
    for (int index = 0; index < count; ++index) {
        const auto& [gatheredIndex, values] = gathered.values()[size_t(index)];
        EXPECT_EQ(gatheredIndex, index);
        EXPECT_EQ(values.os, QStringLiteral("Test OS"));
        EXPECT_TRUE(values.arch.startsWith(QLatin1String("run "))) << values.arch.toStdString();
        runs.insert(values.arch);
    }
    EXPECT_EQ(runs.size(), count) << "each index has a uname run of its own";
}

// A stale value would carry an index of the earlier start into a service
// that has fewer configurations now (its asked.at(index)).
TEST(SystemValuesQueue, StartingAgainDropsWhatTheEarlierStartStillGathers)
{
    FakeSystem system;
    system.writeUnameNamingItsRun(FakeSystem::untilReleased());
    system.setUnameWord("old");
    Vellora::SystemValuesQueue queue;
    GatheredValues gathered(queue);

    // Every run but the held one has reached the queue: those after the held
    // index wait there for it.
    queue.start(8, system.sources());
    ASSERT_TRUE(gathered.waitForArrivals(7));
    const size_t fromFirstStart = gathered.values().size();
    ASSERT_LT(fromFirstStart, size_t(8));
    system.setUnameWord("new");
    system.releaseFirstRun();
    const int count = 3;
    // Returns once the earlier runs are over: whatever they hand back is
    // queued before the first value of this start.
    queue.start(count, system.sources());
    ASSERT_TRUE(gathered.waitFor(fromFirstStart + count));

    ASSERT_EQ(gathered.values().size(), fromFirstStart + count);
    for (size_t at = fromFirstStart; at < gathered.values().size(); ++at) {
        const auto& [index, values] = gathered.values()[at];
        EXPECT_EQ(index, int(at - fromFirstStart));
        EXPECT_LT(index, count);
        EXPECT_TRUE(values.arch.startsWith(QLatin1String("new "))) << values.arch.toStdString();
    }
}

// The first request's uname runs while the run still reads its settings: the
// set begun before the count is the next start's index 0, not gathered again.
TEST(SystemValuesQueue, AFirstSetBegunAheadIsTheFirstOfTheStartThatFollows)
{
    FakeSystem system;
    system.writeUnameNamingItsRun("true");
    system.setUnameWord("ahead");
    Vellora::SystemValuesQueue queue;
    GatheredValues gathered(queue);

    queue.begin(system.sources());
    ASSERT_TRUE(QTest::qWaitFor([&] { return system.unameRuns() == 1; }, testDeadlineMs()));
    ASSERT_TRUE(gathered.waitForArrivals(1));
    EXPECT_TRUE(gathered.values().empty()) << "handed back before the count was known";
    system.setUnameWord("counted");
    const int count = 3;
    queue.start(count, system.sources());
    ASSERT_TRUE(gathered.waitFor(count));
    // Whatever else ran has ended once the queue stops.
    queue.stop();

    EXPECT_EQ(system.unameRuns(), count) << "one uname run per index";
    ASSERT_EQ(gathered.values().size(), size_t(count));
    for (int index = 0; index < count; ++index) {
        const auto& [gatheredIndex, values] = gathered.values()[size_t(index)];
        EXPECT_EQ(gatheredIndex, index);
        EXPECT_TRUE(values.arch.startsWith(QLatin1String(index == 0 ? "ahead " : "counted ")))
            << values.arch.toStdString();
    }
}

TEST(SystemValuesQueue, AStopInsideTheReceiverEndsTheRound)
{
    FakeSystem system;
    system.writeUnameNamingItsRun("sleep 0.3");
    Vellora::SystemValuesQueue queue;
    GatheredValues gathered(queue);
    // The stop returns once no run is under way; a call queued after it comes
    // after everything those runs handed back.
    bool queuedAfterTheStop = false;
    QObject::connect(&queue, &Vellora::SystemValuesQueue::gathered, [&] {
        queue.stop();
        QMetaObject::invokeMethod(
            &queue, [&queuedAfterTheStop] { queuedAfterTheStop = true; }, Qt::QueuedConnection);
    });

    queue.start(6, system.sources());
    ASSERT_TRUE(QTest::qWaitFor([&] { return queuedAfterTheStop; }, testDeadlineMs()));
    EXPECT_EQ(gathered.values().size(), size_t(1));
}

TEST(MacVersion, ComesFromTheSystemVersionFile)
{
    const struct
    {
        const char* contents;
        const char* expected;
    } cases[] = {
        {nullptr, "Unknown Mac"},
        {"ProductVersion=10.13.6\n", "Mac OSX 10.13.6"},
        {"ProductVersion=unknown\n", "unknown"},
    };
    for (const auto& c : cases) {
        FakeSystem system;
        system.writeFile(system.sources().macVersionFile, c.contents);
        EXPECT_EQ(OSDetection::getMacVersion(system.sources()), QString::fromLatin1(c.expected)) << c.expected;
    }
}

}  // namespace

// Gatherings on several threads at once each read the environment they were
// handed. A process environment made from the process's own fills in its texts
// on first reading, unguarded: threads that shared one would race there, and
// a lost text shows up as a leak under the address sanitizer.
TEST(SystemValuesQueue, GatheringsAtOnceReadNoEnvironmentInCommon)
{
    const int variables = 300;
    for (int variable = 0; variable < variables; ++variable)
        qputenv(QByteArray("VE_GATHERING_") + QByteArray::number(variable), QByteArray(60, 'v'));
    FakeSystem system;
    system.writeFile(system.sources().osReleaseFile, "PRETTY_NAME=\"Test OS\"\n");
    system.writeUname("-m", prints("x86_64"));
    Vellora::SystemValuesQueue queue;
    GatheredValues gathered(queue);
    const int rounds = 40;
    const int perRound = 8;
    for (int round = 0; round < rounds; ++round) {
        Vellora::SystemSources sources = system.sources();
        sources.environment = QProcessEnvironment::systemEnvironment();  // its texts not made yet
        queue.start(perRound, sources);
        ASSERT_TRUE(gathered.waitFor(size_t((round + 1) * perRound)));
    }
    for (const auto& [index, values] : gathered.values())
        EXPECT_EQ(values.arch, QStringLiteral("x86_64")) << index;
    for (int variable = 0; variable < variables; ++variable)
        qunsetenv(QByteArray("VE_GATHERING_") + QByteArray::number(variable));
}
