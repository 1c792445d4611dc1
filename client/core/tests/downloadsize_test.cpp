/*
 * Tables of inputs and expected results fix the rules of three conversions: a size text to bytes,
 * a size text to an upper bound for a package, and two byte counts to a progress bar position.
 * Results too large for their type are held at its limit or scaled down.
 */
#include "reply/downloadsize.h"

#include <climits>

#include <gtest/gtest.h>

// The fraction goes before the unit applies: "12.7 MB" is 12 * 1048576 = 12582912. An unknown unit
// or a second blank leaves the bare number.
TEST(DownloadSize, SizeTexts)
{
    const struct
    {
        const char* text;
        qint64 bytes;
    } cases[] = {
        {"12.7 MB", 12582912},
        {"850 kB", 870400},
        {"1.5 MB", 1048576},
        {"700 KB", 716800},
        {"42 bytes", 42},
        {"42", 42},
        {"", 0},
        {"abc MB", 0},
        {"3 GB", 3221225472LL},
        {"2 tb", 2199023255552LL},
        {"5 MiB", 5},
        {" 5 MB", 0},
        {"5  MB", 5},
        {"7.9", 7},
        {"-2 kb", -2048},
        {"9999999999 tb", LLONG_MAX},
        {"-9999999999 tb", LLONG_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeFromText(QString::fromLatin1(c.text)), c.bytes) << '"' << c.text << '"';
}

// For "850 kB" the bound is (850 + 1) * 2 = 1702 kB. Even "0" gives 2, so -1 can stand for no
// bound.
TEST(DownloadSize, PackageBoundsAreTwiceTheNumberPlusOneTimesTheUnit)
{
    const struct
    {
        const char* text;
        qint64 bound;  // -1: none
    } cases[] = {
        {"20", 42},
        {"20 bytes", 42},
        {"0", 2},
        {"12.7 MB", 26LL << 20},
        {"850 kB", 1702LL << 10},
        {"3 GB", 8LL << 30},
        {"5 MiB", 12},
        {"9999999999 tb", LLONG_MAX},
        {"9223372036854775807", LLONG_MAX},
        {"", -1},
        {"abc MB", -1},
        {" 5 MB", -1},
        {".5 MB", -1},
        {"-2 kb", -1},
        {"99999999999999999999", -1},
    };
    for (const auto& c : cases) {
        const std::optional<qint64> bound = packageSizeBound(QString::fromLatin1(c.text));
        EXPECT_EQ(bound.value_or(-1), c.bound) << '"' << c.text << '"';
    }
}

// Totals beyond INT_MAX are scaled to 1 << 30: 3 of 4 TB becomes 3 << 28, three quarters of it.
TEST(DownloadSize, BarPositionsFitAnInt)
{
    const struct
    {
        qint64 received;
        qint64 total;
        int maximum;
        int value;
    } cases[] = {
        {0, 100, 100, 0},
        {50, 1000, 1000, 50},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {qint64(1) << 31, qint64(1) << 32, 1 << 30, 1 << 29},
        {3LL << 40, 4LL << 40, 1 << 30, 3 << 28},
    };
    for (const auto& c : cases) {
        const BarPosition position = barPosition(c.received, c.total);
        EXPECT_EQ(position.maximum, c.maximum) << c.total;
        EXPECT_EQ(position.value, c.value) << c.received;
    }
}
