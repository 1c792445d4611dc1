#pragma once

#include "testdeadline.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramResult
{
    bool started = false;
    bool finished = false;  // false: it was killed after the time limit
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program to its end in workingDirectory and collects what it printed.
// A program still running after timeoutMs is killed and reported unfinished.
ProgramResult runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                         const QString& workingDirectory, int timeoutMs = testRunLimitMs());

// runProgram, and a test failure unless the program started and came to its
// own end without crashing.
ProgramResult runProgramToItsEnd(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment, const QString& workingDirectory,
                                 int timeoutMs = testRunLimitMs());
