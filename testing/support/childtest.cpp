/*
 * Runs the current test again in a child process of the same executable and judges it by its exit
 * state and its GoogleTest output. An environment variable marks the child: a test must branch on
 * isTestChild(), or each child would start another. The wrapper from privateMountNamespace() keeps
 * mounts made by SmallFileSystem out of the parent's view.
 */
#include "childtest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {
const char kChildVariable[] = "VE_TEST_CHILD";
}

bool isTestChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

ProgramResult runCurrentTestInChild(const QStringList& wrapper, const QProcessEnvironment& extra, int timeoutMs)
{
    // Null outside a running test, so this must be called from a test body or fixture.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    // Inserted last, so the caller's extra variables cannot replace it.
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));

    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + filter;
    // With a wrapper, its first word is the program and the test executable one of its arguments;
    // with an empty one, the executable itself is started.
    const QString program = command.takeFirst();
    return runProgram(program, command, environment, QDir::currentPath(), timeoutMs);
}

testing::AssertionResult childTestPassed(const ProgramResult& child)
{
    // A skipped test also exits with 0, so the output is searched as well.
    const QByteArray output = child.standardOutput + child.standardError;
    // "1 test" also guards against a filter that matched nothing.
    if (child.started && child.finished && !child.crashed && child.exitCode == 0
        && output.contains("[  PASSED  ] 1 test.") && !output.contains("[  SKIPPED ]"))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the child test did not pass (started " << child.started << ", finished "
                                       << child.finished << ", exit code " << child.exitCode << "):\n"
                                       << output.toStdString();
}

QStringList privateMountNamespace()
{
    return {QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
            QStringLiteral("private")};
}

SmallFileSystem::SmallFileSystem(const QString& directory, const char* size)
    : m_mountPoint(QFile::encodeName(directory))
{
    const QByteArray options = QByteArray("size=") + size + ",mode=0700";
    if (::mount("tmpfs", m_mountPoint.constData(), "tmpfs", 0, options.constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        // An empty mount point marks the failure and keeps the destructor from unmounting
        // something else there.
        m_mountPoint.clear();
    }
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH takes the file system out of the tree even while files on it are open.
    if (!m_mountPoint.isEmpty())
        ::umount2(m_mountPoint.constData(), MNT_DETACH);
}
