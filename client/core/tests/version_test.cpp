/*
 * Fixes the order of dotted version texts, first for Version::compare and then for the two
 * predicates that sort updates by their target version. compare gives 1 when its second argument
 * is the higher version, -1 when the first is, and 0 when they rank equal.
 */
#include "reply/version.h"

#include <QList>
#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

using Vellora::Update;
using Vellora::Version;

TEST(Version, CompareTable)
{
    // Parts compare as numbers, so 1.10 is above 1.9. A missing, empty or non-numeric part counts
    // as 0, which makes 1.2, 1.2.0 and 1.a comparable; 99999999999 does not fit an int and counts
    // as 0 too.
    const struct
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.2", "1.2.0", 0},   {"1.2", "1.2.1", 1},
        {"1.10", "1.9", -1},   {"2", "10", 1},
        {"1.a", "1.0", 0},     {"", "0", 0},
        {"", "1", 1},          {"1..2", "1.0.2", 0},
        {"1.-1", "1", -1},     {"1.99999999999", "1.0", 0},
        {"1.2.3", "1.2.3", 0}, {"1.0.0.1", "1", -1},
        {"0.-3", "0", -1},     {"3.0", "2.9.9", -1},
        {"01.2", "1.02", 0},   {" 1.2", "1.2", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Version::compare(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(Version::compare(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.expected)
            << "swapped: \"" << c.b << "\" vs \"" << c.a << '"';
    }
}

namespace {

Update updateTo(const char* version)
{
    Vellora::ProductVersion target;
    target.setVersion(QString::fromLatin1(version));
    Update update;
    update.setTargetVersion(target);
    return update;
}

QStringList targets(const QList<Update>& updates)
{
    QStringList versions;
    for (const Update& update : updates)
        versions << update.getTargetVersion().getVersion();
    return versions;
}

}  // namespace

TEST(Version, SortPredicates)
{
    QList<Update> updates = {updateTo("1.0"), updateTo("2.0"), updateTo("1.5")};
    // With toAscending the highest version comes first, with toDescending the lowest.
    std::stable_sort(updates.begin(), updates.end(), Version::toAscending);
    EXPECT_EQ(targets(updates), QStringList({"2.0", "1.5", "1.0"}));
    std::stable_sort(updates.begin(), updates.end(), Version::toDescending);
    EXPECT_EQ(targets(updates), QStringList({"1.0", "1.5", "2.0"}));

    const Update a = updateTo("1.2");
    const Update b = updateTo("1.2.0");
    // Sorting needs a strict order: for equal versions the predicate must be false both ways, even
    // when their texts differ.
    EXPECT_FALSE(Version::toAscending(a, b));
    EXPECT_FALSE(Version::toAscending(b, a));
    EXPECT_FALSE(Version::toDescending(a, b));
    EXPECT_FALSE(Version::toDescending(b, a));
}
