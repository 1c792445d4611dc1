// The six compiled-in interface catalogues: each holds every message of the
// program, translated, and is found the way the application looks it up.

#include "catalogue_messages.h"
#include "testdeadline.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Language
{
    const char* code;
    // A full locale name, as `-l` or the system locale gives it.
    const char* locale;
};

std::string languageName(const testing::TestParamInfo<Language>& info)
{
    return info.param.code;
}

void PrintTo(const Language& language, std::ostream* out)
{
    *out << language.locale;
}

const Language kLanguages[] = {
    {"es", "es_ES"}, {"de", "de_DE"}, {"ja", "ja_JP"}, {"ko", "ko_KR"}, {"ru", "ru_RU"}, {"zh", "zh_CN"},
};

// Argument markers and markup the program fills in or renders: a translation
// that drops or alters one shows a broken text. Sorted, since word order
// differs between languages.
std::string markersOf(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%p%|%\\d+|</?[a-z]+>"));
    QStringList found;
    auto it = marker.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    found.sort();
    return found.join(QLatin1Char(' ')).toStdString();
}

using MessageKey = QPair<QString, QString>;

struct CatalogueEntry
{
    MessageKey key;
    QString translation;
    bool finished = true;
};

// The messages of a .ts document, as lconvert writes it.
QList<CatalogueEntry> readTsDocument(const QByteArray& document)
{
    QList<CatalogueEntry> entries;
    QXmlStreamReader xml(document);
    QString context;
    CatalogueEntry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            entry = CatalogueEntry{};
            entry.key.first = context;
        } else if (xml.name() == QLatin1String("source")) {
            entry.key.second = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            entry.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            entry.translation = xml.readElementText();
            entries << entry;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return entries;
}

class CompiledInCatalogue : public testing::TestWithParam<Language>
{
};

TEST_P(CompiledInCatalogue, TranslatesEveryMessageKeepingItsMarkers)
{
    const Language& language = GetParam();
    QTranslator translator;
    // The name the application tries last: a full locale name falls back to
    // the catalogue of its language.
    ASSERT_TRUE(translator.load(QStringLiteral(":/translations/veclient_") + QLatin1String(language.locale)));

    for (const CatalogueMessage& message : kCatalogueMessages) {
        SCOPED_TRACE(std::string(message.context) + " / " + message.source);
        const QString translation = translator.translate(message.context, message.source);
        EXPECT_FALSE(translation.trimmed().isEmpty());
        EXPECT_EQ(markersOf(translation), markersOf(QString::fromUtf8(message.source)));
    }
}

TEST_P(CompiledInCatalogue, HoldsExactlyTheProgramsMessagesAllFinished)
{
    const Language& language = GetParam();
    const QString catalogueName = QStringLiteral("veclient_%1.qm").arg(QLatin1String(language.code));
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString qmFile = work.filePath(catalogueName);
    const QString tsFile = work.filePath(QStringLiteral("catalogue.ts"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/translations/") + catalogueName, qmFile));

    QProcess lconvert;
    lconvert.start(QStringLiteral(LCONVERT_PATH), {QStringLiteral("-i"), qmFile, QStringLiteral("-o"), tsFile});
    ASSERT_TRUE(lconvert.waitForFinished(testDeadlineMs()));
    ASSERT_EQ(lconvert.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(lconvert.exitCode(), 0) << lconvert.readAllStandardError().toStdString();

    QFile ts(tsFile);
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    const QList<CatalogueEntry> entries = readTsDocument(ts.readAll());

    QSet<MessageKey> expected;
    for (const CatalogueMessage& message : kCatalogueMessages)
        expected.insert({QString::fromUtf8(message.context), QString::fromUtf8(message.source)});
    ASSERT_EQ(expected.size(), 70);

    QSet<MessageKey> found;
    for (const CatalogueEntry& entry : entries) {
        SCOPED_TRACE((entry.key.first + " / " + entry.key.second).toStdString());
        EXPECT_TRUE(expected.contains(entry.key));
        EXPECT_TRUE(entry.finished);
        EXPECT_FALSE(entry.translation.isEmpty());
        found.insert(entry.key);
    }
    EXPECT_EQ(entries.size(), 70);
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, CompiledInCatalogue, testing::ValuesIn(kLanguages), languageName);

}  // namespace
