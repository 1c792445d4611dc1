// Feeds arbitrary device bytes (a frame's model text, a node path) to the
// conversion into Java string content and checks what Java would get.
#include "javatext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-8 form of well-formed UTF-16; empty when a surrogate is unpaired.
bool toUtf8(const std::u16string& text, std::string& bytes)
{
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i];
        if (isLowSurrogate(text[i]))
            return false;
        if (isHighSurrogate(text[i])) {
            if (i + 1 == text.size() || !isLowSurrogate(text[i + 1]))
                return false;
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (codePoint < 0x80) {
            bytes += char(codePoint);
        } else if (codePoint < 0x800) {
            bytes += char(0xC0 | (codePoint >> 6));
            bytes += char(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            bytes += char(0xE0 | (codePoint >> 12));
            bytes += char(0x80 | ((codePoint >> 6) & 0x3F));
            bytes += char(0x80 | (codePoint & 0x3F));
        } else {
            bytes += char(0xF0 | (codePoint >> 18));
            bytes += char(0x80 | ((codePoint >> 12) & 0x3F));
            bytes += char(0x80 | ((codePoint >> 6) & 0x3F));
            bytes += char(0x80 | (codePoint & 0x3F));
        }
    }
    return true;
}

void check(bool condition)
{
    if (!condition)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = javaTextFromBytes(bytes);
    // Never more units than bytes, and always well-formed UTF-16.
    check(text.size() <= bytes.size());
    std::string utf8;
    check(toUtf8(text, utf8));
    // Valid text is kept byte for byte; the result of a conversion converts to itself.
    if (text.find(kReplacement) == std::u16string::npos)
        check(utf8 == bytes);
    check(javaTextFromBytes(utf8) == text);
    return 0;
}
