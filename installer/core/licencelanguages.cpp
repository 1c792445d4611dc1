/*
 * Prepares licence file names for display: names that fail a strict UTF-8 check are dropped, and
 * the rest are sorted. The check walks the bytes one sequence at a time, taking the length and the
 * range of the second byte from the lead byte. Neither step depends on the locale.
 */
#include "licencelanguages.h"

#include <algorithm>

namespace {

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool caseInsensitiveLess(const std::string& left, const std::string& right)
{
    const auto lowerLess = [](char a, char b) {
        // Compared as unsigned, so non-ASCII bytes sort after the ASCII ones whether or not char
        // is signed.
        return static_cast<unsigned char>(asciiLower(a)) < static_cast<unsigned char>(asciiLower(b));
    };
    if (std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), lowerLess))
        return true;
    if (std::lexicographical_compare(right.begin(), right.end(), left.begin(), left.end(), lowerLess))
        return false;
    // Without this, "English" and "english" would count as equal and std::sort could leave them in
    // either order; the byte comparison puts the capital first.
    return left < right;  // names equal but for case: a fixed order all the same
}

// Length of the sequence that `lead` starts, and the smallest and largest
// second byte it allows (which rules out overlong forms, surrogates and code
// points above U+10FFFF); 0 for a byte that cannot start one.
struct SequenceRule
{
    int length;
    unsigned char secondMin;
    unsigned char secondMax;
};

SequenceRule ruleFor(unsigned char lead)
{
    if (lead < 0x80)
        return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    // Continuation bytes 0x80 to 0xBF, 0xC0, 0xC1 and 0xF5 to 0xFF end up here.
    return {0, 0, 0};
}

}  // namespace

bool isValidUtf8(std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        const SequenceRule rule = ruleFor(static_cast<unsigned char>(text[at]));
        // The position is below the size here, so the subtraction cannot wrap. A name that stops
        // inside a sequence, such as 0xE2 0x82 without a third byte, is refused.
        if (rule.length == 0 || text.size() - at < static_cast<size_t>(rule.length))
            return false;
        for (int i = 1; i < rule.length; ++i) {
            const unsigned char byte = static_cast<unsigned char>(text[at + static_cast<size_t>(i)]);
            const unsigned char low = i == 1 ? rule.secondMin : 0x80;
            const unsigned char high = i == 1 ? rule.secondMax : 0xBF;
            if (byte < low || byte > high)
                return false;
        }
        at += static_cast<size_t>(rule.length);
    }
    return true;
}

bool isEnglishLicence(std::string_view name)
{
    // Matches anywhere in the name but only in this case: "English.txt" counts, "english" does
    // not.
    return name.find("English") != std::string_view::npos;
}

std::vector<std::string> licenceLanguages(std::vector<std::string> fileNames)
{
    fileNames.erase(
        std::remove_if(fileNames.begin(), fileNames.end(), [](const std::string& name) { return !isValidUtf8(name); }),
        fileNames.end());
    std::sort(fileNames.begin(), fileNames.end(), caseInsensitiveLess);
    return fileNames;
}
