/*
 * Checks how Update and Message behave as plain values: their defaults, the exact keeping of an
 * Update's type number, the independence of copies and the trip through QVariant. An Update
 * carries a ProductVersion as its target, so the later tests fill one with makeVersion and read it
 * back to show that the nested object comes along.
 */
#include "reply/message.h"
#include "reply/update.h"

#include <QVariant>

#include <gtest/gtest.h>

using Vellora::Message;
using Vellora::ProductVersion;
using Vellora::Update;

namespace {

ProductVersion makeVersion(const QString& name, const QString& code, const QString& version)
{
    ProductVersion productVersion;
    productVersion.setName(name);
    productVersion.setCode(code);
    productVersion.setVersion(version);
    return productVersion;
}

}  // namespace

TEST(ValueClasses, DefaultUpdateIsType1OptionalWithoutAdminAndTarget)
{
    const Update update;
    EXPECT_EQ(update.getType(), 1);
    EXPECT_FALSE(update.isMandatory());
    EXPECT_FALSE(update.isAdminRequired());
    EXPECT_TRUE(update.getTargetVersion().getVersion().isEmpty());
    EXPECT_TRUE(update.getTargetVersion().getCode().isEmpty());
    EXPECT_TRUE(update.getTargetVersion().getName().isEmpty());
    EXPECT_FALSE(Message().isOpenExternal());
}

TEST(ValueClasses, TypeEnumAgreesWithTypeForAnyNumber)
{
    // Zero, negatives and both ends of int must survive the cast to the enum and back, so a number
    // such as -7 may not be clamped or mapped to a default.
    for (int type : {0, 1, 2, 3, -7, 1000000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        Update update;
        update.setType(type);
        EXPECT_EQ(static_cast<int>(update.getTypeEnum()), update.getType()) << type;
        EXPECT_EQ(update.getType(), type);
    }
}

TEST(ValueClasses, CopiedUpdateOwnsItsTargetVersion)
{
    Update original;
    original.setTitle(QStringLiteral(" Title with blanks "));
    original.setTargetVersion(makeVersion("Five", "v5", "5.0"));

    // The target is replaced only after copying: if both objects shared one ProductVersion,
    // original would now report 6.0 instead of 5.0.
    Update copy = original;
    copy.setTargetVersion(makeVersion("Six", "v6", "6.0"));

    EXPECT_EQ(original.getTargetVersion().getVersion(), QStringLiteral("5.0"));
    EXPECT_EQ(original.getTargetVersion().getName(), QStringLiteral("Five"));
    EXPECT_EQ(copy.getTargetVersion().getCode(), QStringLiteral("v6"));
    EXPECT_EQ(copy.getTitle(), QStringLiteral(" Title with blanks "));
}

TEST(ValueClasses, UpdateTravelsInAVariantUnderItsName)
{
    Update update;
    update.setCode(QStringLiteral("U-1"));
    update.setType(2);
    update.setTargetVersion(makeVersion("Two", "v2", "2.0"));

    const QVariant variant = QVariant::fromValue(update);
    EXPECT_STREQ(variant.typeName(), "Vellora::Update");
    // A lookup by text finds only registered names, so this ties the full namespaced name to the
    // id of the C++ type.
    EXPECT_EQ(QMetaType::type("Vellora::Update"), qMetaTypeId<Update>());

    const Update back = variant.value<Update>();
    EXPECT_EQ(back.getCode(), QStringLiteral("U-1"));
    EXPECT_EQ(back.getType(), 2);
    EXPECT_EQ(back.getTargetVersion().getVersion(), QStringLiteral("2.0"));
}
