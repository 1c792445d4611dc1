#pragma once

#include <QByteArray>

// A realistic large install script: 10,000 command lines, about 390 KB, far
// beyond the 128 KiB that Linux allows one command-line argument. Each line
// prints its own number, so the output shows that every line ran, in order.
constexpr int kLargeScriptLines = 10000;

inline QByteArray largeScriptStep(int number)
{
    return "copying-file-" + QByteArray::number(number).rightJustified(5, '0') + "-of-the-package";
}

inline QByteArray largeScriptLines()
{
    QByteArray lines;
    for (int i = 1; i <= kLargeScriptLines; ++i)
        lines += "echo " + largeScriptStep(i) + '\n';
    return lines;
}

// What the installer prints for largeScriptLines(): each line ends in a blank.
inline QByteArray largeScriptOutput()
{
    QByteArray output;
    for (int i = 1; i <= kLargeScriptLines; ++i)
        output += largeScriptStep(i) + " \n";
    return output;
}
