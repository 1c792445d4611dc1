#pragma once

#include <QString>
#include <QtGlobal>

// The byte count of a size text from the server, such as "12.7 MB" or
// "850 kB": the whole number before any fraction, times the unit's factor
// (kb, mb, gb, tb in any case; any other word means bytes). 0 for no number.
qint64 sizeFromText(const QString& text);

// A 64-bit download position on a progress bar that holds ints: both numbers
// halved together until the total fits.
struct BarPosition
{
    int maximum = 0;
    int value = 0;
};
BarPosition barPosition(qint64 received, qint64 total);
