// What the update manager's tree shows, as tables.
#include "updatetree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The title is made from the version, so "1.5" gives "Pen 1.5", the text that the row tests
// expect. The size is a finished string with its unit.
Vellora::Update update(const char* code, const char* targetVersion)
{
    Vellora::Update update;
    update.setCode(QString::fromLatin1(code));
    update.setTitle(QStringLiteral("Pen ") + QString::fromLatin1(targetVersion));
    update.setFileSize(QStringLiteral("2 MB"));
    Vellora::ProductVersion target;
    target.setVersion(QString::fromLatin1(targetVersion));
    update.setTargetVersion(target);
    return update;
}

QStringList codes(const QList<Vellora::Update>& updates)
{
    QStringList codes;
    for (const Vellora::Update& update : updates)
        codes << update.getCode();
    return codes;
}

TEST(ProductRows, OldestTargetFirstSplitByIgnoreMarksWithoutInstalledOnes)
{
    // Versions are ordered by their numeric parts: 1.10 comes after 1.5 because 10 is greater than
    // 5, although as text it would come first. Being installed outweighs an ignore mark: U20
    // carries both in the third row and appears in neither list.
    const struct
    {
        const char* name;
        QList<Vellora::Update> updates;
        QStringList ignoredCodes;
        QSet<QString> installed;
        QStringList offered;
        QStringList ignored;
    } cases[] = {
        {"oldest first",
         {update("U20", "2.0"), update("U15", "1.5"), update("U110", "1.10")},
         {},
         {},
         {"U15", "U110", "U20"},
         {}},
        {"ignored ones apart, in the same order",
         {update("U20", "2.0"), update("U15", "1.5"), update("U3", "3.0")},
         {"U3", "U15"},
         {},
         {"U20"},
         {"U15", "U3"}},
        {"installed ones left out", {update("U20", "2.0"), update("U15", "1.5")}, {"U20"}, {"U15", "U20"}, {}, {}},
        {"nothing", {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // productRows() learns of ignore marks only through this function, so the table can supply
        // them without any stored settings.
        const auto isIgnored = [&c](const QString& code) { return c.ignoredCodes.contains(code); };
        const UpdateTree::ProductRows rows = UpdateTree::productRows(c.updates, isIgnored, c.installed);
        EXPECT_EQ(codes(rows.offered), c.offered) << c.name;
        EXPECT_EQ(codes(rows.ignored), c.ignored) << c.name;
    }
}

TEST(RowTexts, TitleAndSizeAndForIgnoredOnesTheProduct)
{
    // Ignored rows put the product's name in front of the same text that an offered row shows.
    EXPECT_EQ(UpdateTree::offeredRowText(update("U15", "1.5")), QStringLiteral("Pen 1.5 (Size: 2 MB)"));
    EXPECT_EQ(UpdateTree::ignoredRowText(QStringLiteral("Pen Tablet"), update("U15", "1.5")),
              QStringLiteral("Pen Tablet: Pen 1.5 (Size: 2 MB)"));
}

TEST(CounterText, ByNumberOfOfferedUpdates)
{
    // A negative count reads like zero, 1 has its own singular sentence, and 1000 is written
    // without a thousands separator.
    const std::vector<std::pair<int, const char*>> cases = {
        {-1, "Your software is up to date"},
        {0, "Your software is up to date"},
        {1, "There is a new software update available"},
        {2, "There are 2 new software updates available"},
        {1000, "There are 1000 new software updates available"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(UpdateTree::counterText(count), QString::fromLatin1(text)) << count;
}

}  // namespace
