#pragma once

#include "programrun.h"
#include "testdeadline.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

// Some cases need a process of their own in another world: a private mount
// namespace for a small full disk, a network namespace whose link goes down.
// Such a case runs this test binary again, filtered to itself, under a
// wrapper command; in that child, isTestChild() is true and the case does the
// real work, while the parent only reports how the child did.
//
//     if (!isTestChild()) {
//         const ProgramResult child = runCurrentTestInChild({"unshare", "-m"});
//         EXPECT_TRUE(childTestPassed(child));
//         return;
//     }
//     ... the case itself ...

bool isTestChild();

// The current case in a child under wrapper, with extra variables added to
// this process's environment; killed after timeoutMs.
ProgramResult runCurrentTestInChild(const QStringList& wrapper,
                                    const QProcessEnvironment& extra = QProcessEnvironment(),
                                    int timeoutMs = testDeadlineMs(std::chrono::seconds(120)));

// Success when the child ran exactly this one case and it passed; otherwise
// the failure message carries the child's output.
testing::AssertionResult childTestPassed(const ProgramResult& child);

// A case that fills a small file system runs in a child of its own mount
// namespace, so that its mounts never reach the machine; the parent skips
// without root and reports the child otherwise.
#define RUN_CASE_WITH_PRIVATE_MOUNTS()                                                                                 \
    if (!isTestChild()) {                                                                                              \
        if (::geteuid() != 0)                                                                                          \
            GTEST_SKIP() << "mounting a small file system needs root";                                                 \
        EXPECT_TRUE(childTestPassed(runCurrentTestInChild(privateMountNamespace())));                                  \
        return;                                                                                                        \
    }

QStringList privateMountNamespace();

// A tmpfs of the given size ("1m", "4k") and mode 0700 over a directory, for
// as long as the object lives. Only in a child with private mounts.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString& directory, const char* size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when mounted, else why not.
    QString error() const { return m_error; }

private:
    QByteArray m_mountPoint;
    QString m_error;
};
