/*
 * Turns bytes into UTF-16 one UTF-8 sequence at a time. decodeOne checks a sequence and gives its
 * length and code point; javaTextFromBytes appends one or two units for it, or a replacement when
 * the length is 0. Either way at least one byte is consumed, so the loop ends.
 */
#include "javatext.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence at `at` and its code point; 0 when
// the sequence is not well formed (overlong, surrogate, beyond U+10FFFF, cut).
size_t decodeOne(std::string_view bytes, size_t at, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length;
    char32_t lowest;
    // 0xC0 and 0xC1 could only begin overlong forms, so two-byte leads start at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + i]);
        if (!isContinuation(byte))
            return 0;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // Catches what the lead byte alone does not show: E0 80 AF decodes to 0x2F, which is below
    // 0x800 and therefore overlong.
    if (codePoint < lowest || surrogate || codePoint > 0x10FFFF)
        return 0;
    return length;
}

}  // namespace

std::u16string javaTextFromBytes(std::string_view bytes)
{
    std::u16string text;
    // Enough for any input, since no sequence yields more units than it has bytes.
    text.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint = 0;
        const size_t length = decodeOne(bytes, at, codePoint);
        if (length == 0) {
            // One replacement for the lead byte and the continuation bytes that follow it.
            text.push_back(kReplacement);
            ++at;
            // For E2 82 41 this skips 82, so the text is one U+FFFD followed by "A".
            while (at < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[at])))
                ++at;
            continue;
        }
        if (codePoint >= 0x10000) {
            // A surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose
            // lower ten bits 0x200 give DE00.
            codePoint -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(codePoint));
        }
        at += length;
    }
    return text;
}
