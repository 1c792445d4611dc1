/*
 * Tests how licence names are listed, matched and checked for encoding. The listing and the
 * English match are called directly with literal names, while isValidUtf8() runs once per Utf8Case
 * row and is compared with the verdict stored there. No case depends on another or on the order of
 * the runs.
 */
#include "licencelanguages.h"

#include "casename.h"

#include <gtest/gtest.h>

namespace {

TEST(LicenceLanguages, AreSortedWithoutRegardToCase)
{
    // "english" goes in before "English" but comes out after it, so names that differ only in case
    // do not simply keep their input order.
    EXPECT_EQ(licenceLanguages({"english", "Deutsch", "English", "espanol", "Zulu", "british English"}),
              (std::vector<std::string>{"british English", "Deutsch", "English", "english", "espanol", "Zulu"}));
}

TEST(LicenceLanguages, LeaveOutNamesThatCannotBeShown)
{
    // The literals are split because a hex escape takes every hex digit that follows, and the "a"
    // of "ais" is one. A lone e7 byte drops the name; c3 a7 is valid and stays.
    EXPECT_EQ(licenceLanguages({"Fran\xe7"
                                "ais",
                                "Fran\xc3\xa7"
                                "ais",
                                "\xff", "English"}),
              (std::vector<std::string>{"English",
                                        "Fran\xc3\xa7"
                                        "ais"}));
}

TEST(LicenceLanguages, EnglishIsAnyNameHoldingTheWord)
{
    EXPECT_TRUE(isEnglishLicence("English"));
    EXPECT_TRUE(isEnglishLicence("English (UK)"));
    EXPECT_TRUE(isEnglishLicence("US-English"));
    // The word is matched with its capital, unlike the sorting above, which disregards case.
    EXPECT_FALSE(isEnglishLicence("english"));
    EXPECT_FALSE(isEnglishLicence("Deutsch"));
}

struct Utf8Case
{
    const char* name;
    std::string text;
    bool valid;
};

class Utf8Validity : public testing::TestWithParam<Utf8Case>
{
};

TEST_P(Utf8Validity, IsJudged)
{
    EXPECT_EQ(isValidUtf8(GetParam().text), GetParam().valid);
}

// The edges of the range: f4 8f bf bf is U+10FFFF, and f4 90 80 80 would be U+110000. c0 af and e0
// 80 af both spell 2f, which fits in one byte, and ed a0 80 is the surrogate U+D800.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Validity,
    testing::Values(Utf8Case{"ascii", "English", true}, Utf8Case{"two bytes", "\xc3\xa9", true},
                    Utf8Case{"three bytes", "\xe6\x97\xa5\xe6\x9c\xac", true},
                    Utf8Case{"four bytes", "\xf0\x9f\x98\x80", true}, Utf8Case{"largest", "\xf4\x8f\xbf\xbf", true},
                    Utf8Case{"latin 1", "\xe9t\xe9", false}, Utf8Case{"lone continuation", "\x80", false},
                    Utf8Case{"cut short", "\xe6\x97", false}, Utf8Case{"overlong two bytes", "\xc0\xaf", false},
                    Utf8Case{"overlong three bytes", "\xe0\x80\xaf", false},
                    Utf8Case{"surrogate", "\xed\xa0\x80", false},
                    Utf8Case{"above the largest", "\xf4\x90\x80\x80", false},
                    Utf8Case{"invalid lead", "\xf8\x88\x80\x80\x80", false}),
    CaseNameOf());

}  // namespace
