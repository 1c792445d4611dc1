#include "run/logredaction.h"

#include <gtest/gtest.h>

using Vellora::escapeControlCharacters;
using Vellora::urlsInTextForLog;

namespace {

TEST(LogText, ControlCharactersAndLineSeparatorsAreEscaped)
{
    const struct
    {
        QString text;
        const char* logged;
    } cases[] = {
        {QStringLiteral("plain text, [brackets] and \\ stay"), "plain text, [brackets] and \\ stay"},
        {QStringLiteral("OK\nLOG: forged"), "OK\\nLOG: forged"},
        {QStringLiteral("a\r\nb\tc"), "a\\r\\nb\\tc"},
        {QString::fromLatin1("\x1b[31mred\x7f"), "\\x1b[31mred\\x7f"},
        {QString(QChar(0)) + QStringLiteral("nul"), "\\x00nul"},
        {QString(QChar(0x85)) + QChar(0x2028) + QChar(0x2029), "\\x85\\u2028\\u2029"},
        {QStringLiteral("caf\u00e9 \u65e5\u672c"), "caf\u00e9 \u65e5\u672c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeControlCharacters(c.text), QString::fromUtf8(c.logged)) << c.logged;
}

TEST(LogText, UrlsLoseUserInfoPasswordAndQuery)
{
    const struct
    {
        const char* text;
        const char* logged;
    } cases[] = {
        {"no url here", "no url here"},
        {"https://dl.example/pkg.run", "https://dl.example/pkg.run"},
        {"https://user:secret@dl.example/pkg.run?token=abc", "https://dl.example/pkg.run"},
        {"--from=http://u@h.example:8080/a?b=c --to /opt", "--from=http://h.example:8080/a --to /opt"},
        {"ftp://h.example/x \"https://p:q@h.example/y?z\" end", "ftp://h.example/x \"https://h.example/y\" end"},
        {"https://h.example/a#part", "https://h.example/a#part"},
        {"https://[broken/x?secret", "https://"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlsInTextForLog(QString::fromUtf8(c.text)), QString::fromUtf8(c.logged)) << c.text;
}

}  // namespace
