/*
 * Converts size texts to bytes and scales byte counts down to the int range of a progress bar.
 */
#include "downloadsize.h"

#include <QStringList>

#include <climits>

qint64 sizeFromText(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '));
    // "12.7 MB" gives 12 here and 12 << 20 = 12582912 in the end; empty text still splits into one
    // word, which reads as 0.
    const qint64 number = words.at(0).split(QLatin1Char('.')).at(0).toLongLong(nullptr, 10);
    if (words.size() < 2)
        return number;
    const QString unit = words.at(1).toLower();
    int shift = 0;
    if (unit == QLatin1String("kb"))
        shift = 10;
    else if (unit == QLatin1String("mb"))
        shift = 20;
    else if (unit == QLatin1String("gb"))
        shift = 30;
    else if (unit == QLatin1String("tb"))
        shift = 40;
    // A number too large for its unit saturates instead of wrapping.
    if (number > (LLONG_MAX >> shift) || number < (LLONG_MIN >> shift))
        return number > 0 ? LLONG_MAX : LLONG_MIN;
    return number * (qint64(1) << shift);
}

BarPosition barPosition(qint64 received, qint64 total)
{
    // Halving both keeps their ratio: 3000000000 of 6000000000 takes two rounds and becomes
    // 750000000 of 1500000000.
    while (total > INT_MAX || received > INT_MAX) {
        total /= 2;
        received /= 2;
    }
    return {static_cast<int>(total), static_cast<int>(received)};
}
