/*
 * Runs a child program synchronously and gathers its exit state and output in a ProgramResult.
 * runProgram() only reports what happened, while runProgramToItsEnd() also turns a bad ending into
 * test failures.
 */
#include "programrun.h"

#include <QProcess>

#include <gtest/gtest.h>

ProgramResult runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                         const QString& workingDirectory, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    // With the null device as input, a program that reads standard input meets its end at once
    // instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);

    ProgramResult result;
    result.started = process.waitForStarted();
    // The result keeps its defaults here: finished is false and exitCode is -1.
    if (!result.started)
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

ProgramResult runProgramToItsEnd(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment, const QString& workingDirectory, int timeoutMs)
{
    const ProgramResult result = runProgram(program, arguments, environment, workingDirectory, timeoutMs);
    // EXPECT rather than ASSERT: the failure is recorded and the caller still gets the result.
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.finished) << arguments.join(' ').toStdString();
    EXPECT_FALSE(result.crashed) << arguments.join(' ').toStdString();
    return result;
}
