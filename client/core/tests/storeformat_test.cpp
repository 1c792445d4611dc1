// The store's own INI writer against the settings library: the same text for
// the same values, and each reads what the other wrote.
#include "store/iniwriter.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The name becomes part of the test's name through the lambda at the instantiation. GoogleTest
// takes only letters, digits and underscores there, hence no blanks.
struct Values
{
    const char* name;
    QMap<QString, QVariant> values;
};

// StoreFormat takes its values from kTable[1], so a row put before the second one changes what
// that test covers. In "s/nul" the text "1f" follows a NUL because an INI hex escape also takes in
// the hex digits after it; unescaped, they would be read as part of the character. Some C++
// literals are split for the same reason: "\x9f" directly followed by "e" would be one escape.
const Values kTable[] = {
    {"StoreRecords",
     {{"uuid", "{0b1e2d8c-0000-4000-8000-000000000001}"},
      {"0cc175b9c0f1b6a831c399e269772661/Update/U1/Result", 0},
      {"0cc175b9c0f1b6a831c399e269772661/Update/U1/File", "/home/u/.cache/Vellora/pkg 1.run"},
      {"0cc175b9c0f1b6a831c399e269772661/Update/U1/Ignore", true},
      {"0cc175b9c0f1b6a831c399e269772661/Registered/P1/Version", "1.0"}}},
    {"TextsThatNeedQuotesOrEscapes",
     {{"s/comma", "a,b"},
      {"s/semicolon", "a;b"},
      {"s/equals", "a=b"},
      {"s/blanks", " padded "},
      {"s/quote", "say \"hi\"\\"},
      {"s/controls", QString::fromLatin1("line\nnext\ttab\r\a\b\f\v")},
      {"s/nul", QString(QChar::Null) + QStringLiteral("1f")},
      {"s/empty", ""}}},
    {"NonAsciiTextsAndKeys",
     {{QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                         "e/\xe2\x82\xac"),
       QString::fromUtf8("caf\xc3\xa9"
                         "42 \xe6\x97\xa5")},
      {"with space/and%percent", "x"},
      {"back\\slash", "y"}}},
    {"TheWritersMarks", {{"a/at", "@Variant(nothing)"}, {"a/atat", "@@x"}}},
    {"SectionsNamedGeneral", {{"General/x", "1"}, {"top", "3"}}},
    {"TextLists", {{"l/two", QStringList{"a", "b,c"}}, {"l/one", QStringList{"only"}}}},
};

class IniWriter : public testing::TestWithParam<Values>
{
protected:
    QString path(const char* name) const { return directory.filePath(QString::fromLatin1(name)); }

    QTemporaryDir directory;
};

// A file that cannot be opened gives the same result as an empty one.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_P(IniWriter, WritesWhatTheLibraryWritesAndTheLibraryReadsItBack)
{
    const QMap<QString, QVariant>& values = GetParam().values;
    {
        // The block ends the object's life, and its destructor writes what is still unsaved.
        // Without it the file could be missing or incomplete when it is compared below.
        QSettings library(path("library.ini"), QSettings::IniFormat);
        for (auto entry = values.cbegin(); entry != values.cend(); ++entry)
            library.setValue(entry.key(), *entry);
    }
    const std::optional<QByteArray> text = Vellora::writeIniText(values);
    // Has to stop the test, since the optional is dereferenced from here on.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, contentOf(path("library.ini")));

    QFile own(path("own.ini"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly) && own.write(*text) == text->size());
    // Flushes the text to disk before the library opens the file by its path.
    own.close();
    const QSettings read(path("own.ini"), QSettings::IniFormat);
    // Shows that no key was lost, added or split in two; the loop looks only for the keys it
    // expects.
    EXPECT_EQ(read.allKeys().size(), values.size());
    for (auto entry = values.cbegin(); entry != values.cend(); ++entry) {
        const QVariant back = read.value(entry.key());
        // In the INI format a list of one entry looks like a plain text, so {"only"} is compared
        // as the string "only". A list of two or more has no string form in QVariant and is
        // compared as a list. toString also levels the types: the number 0 and the text "0" read
        // back are equal.
        if (entry->userType() == QMetaType::QStringList && entry->toStringList().size() > 1)
            EXPECT_EQ(back.toStringList(), entry->toStringList()) << entry.key().toStdString();
        else
            EXPECT_EQ(back.toString(), entry->toString()) << entry.key().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IniWriter, testing::ValuesIn(kTable),
                         [](const testing::TestParamInfo<Values>& info) { return std::string(info.param.name); });

TEST(IniWriterRefuses, ValuesTheStoreCannotHold)
{
    // A refused value gives an empty optional for the whole map, not a text without that entry:
    // here a byte array, an empty list and a floating-point number.
    EXPECT_FALSE(Vellora::writeIniText({{"a", QByteArray("raw")}}));
    EXPECT_FALSE(Vellora::writeIniText({{"a", QStringList()}}));
    EXPECT_FALSE(Vellora::writeIniText({{"a", 1.5}}));
}

// A store the library wrote, as earlier versions of the client did, reads the
// same through the store, and the store's next write keeps every value.
TEST(StoreFormat, ReadsAndKeepsAStoreTheLibraryWrote)
{
    // Settings is given no path below, so this has to be the file it opens by itself.
    // XDG_CONFIG_HOME must be set for the case.
    const QString store = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Vellora/Client.conf");
    const QMap<QString, QVariant> values = kTable[1].values;
    {
        QSettings library(store, QSettings::IniFormat);
        for (auto entry = values.cbegin(); entry != values.cend(); ++entry)
            library.setValue(entry.key(), *entry);
    }
    const QByteArray written = contentOf(store);
    {
        // Every value is read before the first change, so the loop sees what the library wrote and
        // not the store's own text.
        Vellora::Settings settings;
        for (auto entry = values.cbegin(); entry != values.cend(); ++entry)
            EXPECT_EQ(settings.value(entry.key()).toString(), entry->toString()) << entry.key().toStdString();
        settings.setValue(QStringLiteral("s/added"), QStringLiteral("new"));
        EXPECT_TRUE(settings.commit());
    }
    // The map is sorted by key, so the added entry takes its place in the text however late it is
    // inserted.
    QMap<QString, QVariant> expected = values;
    expected.insert(QStringLiteral("s/added"), QStringLiteral("new"));
    EXPECT_EQ(contentOf(store), Vellora::writeIniText(expected).value());
    EXPECT_NE(contentOf(store), written);
}

}  // namespace
