#pragma once

#include <QByteArray>

// What the installer prints for `seq 1 count`: each line ends in a blank.
inline QByteArray countedLines(int count)
{
    QByteArray lines;
    for (int i = 1; i <= count; ++i)
        lines += QByteArray::number(i) + " \n";
    return lines;
}
