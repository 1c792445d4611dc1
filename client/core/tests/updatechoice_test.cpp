// Which update a single-mode run offers, as a table.
#include "reply/updatechoice.h"

#include <QStringList>

#include <gtest/gtest.h>

using Vellora::Update;

namespace {

// Sets just the fields the table varies: the code tells the updates apart in the results, and the
// version text is what they are ranked by.
Update update(const char* code, const char* targetVersion, bool mandatory = false)
{
    Update update;
    update.setCode(QString::fromLatin1(code));
    Vellora::ProductVersion target;
    target.setVersion(QString::fromLatin1(targetVersion));
    update.setTargetVersion(target);
    update.setMandatory(mandatory);
    return update;
}

constexpr bool kMandatory = true;

TEST(UpdateToOffer, TheNewestTargetUnlessIgnoredAndOptional)
{
    const struct
    {
        // Ranking is by number, as 1.10 beats 1.9 though it sorts lower as text. The ignore mark
        // is then looked up for the winner alone, and not at all if it is mandatory.
        const char* name;
        QList<Update> updates;
        QStringList ignoredCodes;
        const char* offered;  // nullptr: none
        QStringList asked;    // the codes whose ignore mark was looked up
    } cases[] = {
        {"newest first", {update("U15", "1.5"), update("U20", "2.0")}, {}, "U20", {"U20"}},
        {"versions compare as numbers", {update("U110", "1.10"), update("U19", "1.9")}, {}, "U110", {"U110"}},
        {"an ignored older one changes nothing", {update("U15", "1.5"), update("U20", "2.0")}, {"U15"}, "U20", {"U20"}},
        {"an ignored newest one hides the older",
         {update("U15", "1.5"), update("U20", "2.0")},
         {"U20"},
         nullptr,
         {"U20"}},
        {"a mandatory one is offered though ignored",
         {update("U15", "1.5"), update("U20", "2.0", kMandatory)},
         {"U20"},
         "U20",
         {}},
        {"equal targets: the first in the answer", {update("A", "2.0"), update("B", "2.0")}, {}, "A", {"A"}},
        {"one update", {update("U1", "1")}, {}, "U1", {"U1"}},
        {"nothing", {}, {}, nullptr, {}},
    };
    for (const auto& c : cases) {
        QStringList asked;
        // Answers from the row's ignored codes and notes each question, so a needless or repeated
        // lookup shows up in asked.
        const auto isIgnored = [&c, &asked](const QString& code) {
            asked << code;
            return c.ignoredCodes.contains(code);
        };
        const std::optional<Update> offer = Vellora::updateToOffer(c.updates, isIgnored);
        // A null pointer becomes a null QString, equal to the one used when there is no offer. An
        // empty code would compare equal too, so the rows give every update a code.
        EXPECT_EQ(offer ? offer->getCode() : QString(), QString::fromLatin1(c.offered)) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

}  // namespace
