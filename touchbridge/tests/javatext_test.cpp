/*
 * Runs a table of byte strings, valid and broken UTF-8, through javaTextFromBytes and compares
 * each result with the UTF-16 text expected.
 */
#include "javatext.h"

#include <gtest/gtest.h>

namespace {

struct TextCase
{
    const char* name;
    std::string bytes;
    std::u16string text;
};

TEST(JavaText, ValidTextIsKeptAndEveryInvalidSequenceBecomesOneReplacement)
{
    // A \x escape takes in every hex digit that follows it, so these rows put a non-hex character
    // after the broken bytes: in "a\x80z" the z ends the escape, where a b would become part of
    // the number.
    const std::vector<TextCase> cases = {
        {"empty", "", u""},
        {"ASCII", "TF-100", u"TF-100"},
        {"two-byte", "\xC3\xA9", u"\u00E9"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte as a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"byte FF", "T\xFFX", u"T\uFFFDX"},
        {"cut three-byte sequence", "X\xE2\x82-", u"X\uFFFD-"},
        {"cut at the end", "X\xC3", u"X\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD"},
        {"surrogate code point", "\xED\xA0\x80", u"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"lead F5", "\xF5\x80", u"\uFFFD"},
    };
    for (const TextCase& each : cases)
        EXPECT_EQ(javaTextFromBytes(each.bytes), each.text) << each.name;
}

}  // namespace
