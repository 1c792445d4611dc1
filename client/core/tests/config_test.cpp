#include "parameters/config.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QVariant>

#include <gtest/gtest.h>

using Vellora::Config;

TEST(Config, InstanceIsOneObject)
{
    EXPECT_EQ(Config::Instance(), Config::Instance());
}

TEST(Config, ConstructedConfigHasTheDefaults)
{
    const Config config;
    EXPECT_EQ(config.getTimeOut(), 20);
    EXPECT_TRUE(config.isAutoPrxy());
    EXPECT_FALSE(config.isSilent());
    EXPECT_FALSE(config.isSystemTray());
    EXPECT_FALSE(config.isSingleMode());
    EXPECT_FALSE(config.isRelaunch());
    EXPECT_FALSE(config.isEnforceMessages());
    EXPECT_FALSE(config.isLoggingEnabled());
    for (const QString& text :
         {config.getIdentifier(), config.getHost(), config.mainIcon(), config.getKey(), config.getTestKey(),
          config.getVersionCode(), config.getProductCode(), config.getVersion(), config.getLoggingFile(),
          config.getExec(), config.getSplashScreen(), config.getStyleSheet(), config.getCustomRequestValue(),
          config.getPublicKeyFile()})
        EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    EXPECT_TRUE(config.updates().isEmpty());
    EXPECT_TRUE(config.messages().isEmpty());
    EXPECT_TRUE(config.configurations().isEmpty());
    EXPECT_EQ(config.getOS(), QStringLiteral("Linux"));
}

struct KeyHashCase
{
    const char* name;
    QString key;
    QByteArray hashedBytes;  // what the key must hash as
};

TEST(Config, KeyHashedIsLowerCaseMd5OfLatin1Bytes)
{
    const KeyHashCase cases[] = {
        {"plain", QStringLiteral("abc"), "abc"},
        {"empty", QString(), ""},
        {"latin-1 letters stay one byte each", QString::fromUtf8("k\xc3\xa4y\xc3\xbf"), "k\xe4y\xff"},
        {"others become question marks", QString::fromUtf8("\xd0\xba\xd0\xbb\xe2\x82\xac-1"), "?\?\?-1"},
    };
    for (const KeyHashCase& c : cases) {
        Config config;
        config.setKey(c.key);
        const QString expected =
            QString::fromLatin1(QCryptographicHash::hash(c.hashedBytes, QCryptographicHash::Md5).toHex());
        EXPECT_EQ(config.getKeyHashed(), expected) << c.name;
    }
    Config abc;
    abc.setKey(QStringLiteral("abc"));
    EXPECT_EQ(abc.getKeyHashed(), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(Config, LanguageFallsBackToTheSystemLocale)
{
    Config config;
    EXPECT_EQ(config.getLanguage(), QLocale::system().name());
    config.setLanguage(QStringLiteral("de_DE"));
    EXPECT_EQ(config.getLanguage(), QStringLiteral("de_DE"));
    config.setLanguage(QString());
    EXPECT_EQ(config.getLanguage(), QLocale::system().name());
}

TEST(Config, ClearForgetsListsButKeepsTheProduct)
{
    Config config;
    Vellora::Product product;
    product.setName(QStringLiteral("Pen Tablet"));
    Vellora::ProductVersion version;
    version.setVersion(QStringLiteral("1.2"));
    config.setProduct(product);
    config.setVersion(version);
    config.setVersion(QStringLiteral("asked 1.0"));
    Config perProduct;
    config.addConfiguration(&perProduct);
    config.addUpdate(Vellora::Update());
    config.addMessage(Vellora::Message());

    config.clear();

    EXPECT_TRUE(config.updates().isEmpty());
    EXPECT_TRUE(config.messages().isEmpty());
    EXPECT_TRUE(config.configurations().isEmpty());
    EXPECT_EQ(config.product().getName(), QStringLiteral("Pen Tablet"));
    EXPECT_EQ(config.version().getVersion(), QStringLiteral("1.2"));
    EXPECT_EQ(config.getVersion(), QStringLiteral("asked 1.0"));
}

TEST(Config, ListsKeepDuplicatesInOrder)
{
    Config config;
    for (const char* code : {"A", "A", "B"}) {
        Vellora::Update update;
        update.setCode(QString::fromLatin1(code));
        config.addUpdate(update);
    }
    ASSERT_EQ(config.updates().size(), 3);
    EXPECT_EQ(config.updates().at(1).getCode(), QStringLiteral("A"));
    EXPECT_EQ(config.updates().at(2).getCode(), QStringLiteral("B"));

    Config other;
    config.addConfiguration(&other);
    config.addConfiguration(&other);
    EXPECT_EQ(config.configurations().size(), 2);
    config.clearConfigurations();
    EXPECT_TRUE(config.configurations().isEmpty());
    EXPECT_EQ(config.updates().size(), 3);
}

TEST(Config, PointerTravelsInAVariantUnderItsName)
{
    Config config;
    const QVariant variant = QVariant::fromValue(&config);
    EXPECT_STREQ(variant.typeName(), "Vellora::Config*");
    EXPECT_EQ(variant.value<Config*>(), &config);
}
