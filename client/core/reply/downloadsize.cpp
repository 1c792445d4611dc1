/*
 * Turns size texts into byte counts and limits, and fits 64-bit positions to a progress bar. Both
 * text functions share one parser and one saturating multiplication, so they agree on what a text
 * means.
 */
#include "reply/downloadsize.h"

#include <QStringList>

#include <climits>

namespace {

struct SizeText
{
    bool hasNumber = false;
    qint64 number = 0;
    int unitShift = 0;
};

SizeText readSizeText(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '));
    SizeText size;
    // Only the digits before the first dot count: "12.7 MB" gives 12 with a shift of 20, so
    // sizeFromText returns 12582912.
    size.number = words.at(0).split(QLatin1Char('.')).at(0).toLongLong(&size.hasNumber, 10);
    if (words.size() < 2)
        return size;
    const QString unit = words.at(1).toLower();
    if (unit == QLatin1String("kb"))
        size.unitShift = 10;
    else if (unit == QLatin1String("mb"))
        size.unitShift = 20;
    else if (unit == QLatin1String("gb"))
        size.unitShift = 30;
    else if (unit == QLatin1String("tb"))
        size.unitShift = 40;
    return size;
}

// A number too large for its unit saturates instead of wrapping.
qint64 timesUnit(qint64 number, int unitShift)
{
    // The limit is shifted down instead of the number up, so the test itself cannot overflow.
    if (number > (LLONG_MAX >> unitShift) || number < (LLONG_MIN >> unitShift))
        return number > 0 ? LLONG_MAX : LLONG_MIN;
    return number * (qint64(1) << unitShift);
}

}  // namespace

qint64 sizeFromText(const QString& text)
{
    const SizeText size = readSizeText(text);
    return timesUnit(size.number, size.unitShift);
}

std::optional<qint64> packageSizeBound(const QString& text)
{
    const SizeText size = readSizeText(text);
    if (!size.hasNumber || size.number < 0)
        return std::nullopt;
    // "12.7 MB" allows 13 MB, 13631488 bytes, and the result is twice that, 27262976.
    const qint64 allowed = timesUnit(size.number == LLONG_MAX ? LLONG_MAX : size.number + 1, size.unitShift);
    return allowed > LLONG_MAX / 2 ? LLONG_MAX : 2 * allowed;
}

BarPosition barPosition(qint64 received, qint64 total)
{
    // Halving both keeps their ratio: 3000000000 of 5000000000 becomes 750000000 of 1250000000
    // after two rounds.
    while (total > INT_MAX || received > INT_MAX) {
        total /= 2;
        received /= 2;
    }
    return {static_cast<int>(total), static_cast<int>(received)};
}
