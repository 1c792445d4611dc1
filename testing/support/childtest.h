#pragma once

#include "programrun.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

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
                                    int timeoutMs = 120000);

// Success when the child ran exactly this one case and it passed; otherwise
// the failure message carries the child's output.
testing::AssertionResult childTestPassed(const ProgramResult& child);
