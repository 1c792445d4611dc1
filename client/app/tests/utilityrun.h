#pragma once

#include "isolatedenvironment.h"
#include "programrun.h"

#include <gtest/gtest.h>

// Runs veclient as the first-argument utilities are run: with no display and
// no Qt platform, since they must need neither. A clean run prints nothing
// on standard error.
inline ProgramResult runUtility(const IsolatedEnvironment& environment, const QStringList& arguments)
{
    QProcessEnvironment variables = environment.processEnvironment();
    variables.remove(QStringLiteral("QT_QPA_PLATFORM"));
    variables.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const ProgramResult result = runProgram(QStringLiteral(VECLIENT_PATH), arguments, variables, environment.root());
    EXPECT_TRUE(result.finished);
    EXPECT_FALSE(result.crashed) << result.standardError.constData();
    EXPECT_TRUE(result.standardError.isEmpty()) << result.standardError.constData();
    return result;
}
