// The update request's query as the server receives it, as a table.
#include "service/requestquery.h"

#include <QUrl>

#include <gtest/gtest.h>

using Vellora::RequestValues;

namespace {

// The row the others vary. customValue, identifier, testKey and versionCode stay unset: the first
// two then appear as bare names, the test key is left out, and the request asks by product code
// and version.
RequestValues byProduct()
{
    RequestValues values;
    values.key = QStringLiteral("k1");
    values.installationId = QStringLiteral("ID");
    values.os = QStringLiteral("Linux 12.4 (gnome)");
    values.arch = QStringLiteral("x86_64\n");
    values.language = QStringLiteral("de_DE");
    values.productCode = QStringLiteral("P");
    values.productVersion = QStringLiteral("1.0");
    return values;
}

// Takes the values by copy, so a row's change stays in that row. The plain function pointer
// accepts just lambdas without captures.
RequestValues with(RequestValues values, void (*change)(RequestValues&))
{
    change(values);
    return values;
}

TEST(RequestQuery, KeysInOrderWithTheVersionAskedAbout)
{
    // A space becomes %20 and the line feed after x86_64 becomes %0A, while parentheses stay as
    // they are.
    const QString common = QStringLiteral("id=ID&os=Linux%2012.4%20(gnome)&arch=x86_64%0A&lang=de_DE");
    const struct
    {
        const char* name;
        RequestValues values;
        QString query;
    } cases[] = {
        {"by product code and version, empty values named", byProduct(),
         "key=k1&" + common + "&custom&ident&productCode=P&productVersion=1.0"},
        {"a test key after the key", with(byProduct(), [](RequestValues& v) { v.testKey = QStringLiteral("t9"); }),
         "key=k1&test=t9&" + common + "&custom&ident&productCode=P&productVersion=1.0"},
        {"a version code instead of the product's",
         with(byProduct(), [](RequestValues& v) { v.versionCode = QStringLiteral("V7"); }),
         "key=k1&" + common + "&custom&ident&versionCode=V7"},
        {"an empty version code still asks by version code",
         with(byProduct(), [](RequestValues& v) { v.versionCode = QString(); }),
         "key=k1&" + common + "&custom&ident&versionCode"},
        {"delimiters inside values are encoded, a plus is not",
         with(byProduct(),
              [](RequestValues& v) {
                  // Unencoded, & would start a new parameter and # would end the query; = becomes
                  // %3D too, and + goes through unchanged.
                  v.customValue = QStringLiteral("a&b=c#d+e f");
                  v.identifier = QStringLiteral("x\ny");
              }),
         "key=k1&" + common + "&custom=a%26b%3Dc%23d+e%20f&ident=x%0Ay&productCode=P&productVersion=1.0"},
    };
    for (const auto& c : cases) {
        // The old query is there to be replaced: no row expects old=1.
        QUrl url(QStringLiteral("https://updates.example/api?old=1"));
        url.setQuery(Vellora::requestQuery(c.values));
        // FullyEncoded keeps the percent signs in the text compared, so a missing encoding shows.
        EXPECT_EQ(url.query(QUrl::FullyEncoded).toStdString(), c.query.toStdString()) << c.name;
    }
}

}  // namespace
