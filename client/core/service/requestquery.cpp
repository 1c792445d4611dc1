/*
 * Builds the query item by item, in a fixed order, with the test key as an optional item and one
 * of two ways to name the version.
 */
#include "service/requestquery.h"

namespace Vellora {

QUrlQuery requestQuery(const RequestValues& values)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), values.key);
    if (!values.testKey.isEmpty())
        query.addQueryItem(QStringLiteral("test"), values.testKey);
    query.addQueryItem(QStringLiteral("id"), values.installationId);
    query.addQueryItem(QStringLiteral("os"), values.os);
    query.addQueryItem(QStringLiteral("arch"), values.arch);
    query.addQueryItem(QStringLiteral("lang"), values.language);
    query.addQueryItem(QStringLiteral("custom"), values.customValue);
    query.addQueryItem(QStringLiteral("ident"), values.identifier);
    // Asks whether a code is set, not whether it has text: an empty one still goes out as
    // versionCode and keeps the product pair out.
    if (values.versionCode) {
        query.addQueryItem(QStringLiteral("versionCode"), *values.versionCode);
    } else {
        query.addQueryItem(QStringLiteral("productCode"), values.productCode);
        query.addQueryItem(QStringLiteral("productVersion"), values.productVersion);
    }
    return query;
}

}  // namespace Vellora
