#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The byte count of a size text from the server, such as "12.7 MB" or
// "850 kB": the whole number before any fraction, times the unit's factor
// (kb, mb, gb, tb in any case; any other word means bytes). 0 for no number.
qint64 sizeFromText(const QString& text);

// The most bytes a package whose size text this is may have: twice what the
// text allows, which is its number plus one, times its unit (a fraction or
// rounding in the text stays inside). None for a text without a number, or
// with a negative one.
std::optional<qint64> packageSizeBound(const QString& text);

// A 64-bit download position on a progress bar that holds ints: both numbers
// halved together until the total fits.
struct BarPosition
{
    int maximum = 0;
    int value = 0;
};
BarPosition barPosition(qint64 received, qint64 total);
