/*
 * Gives the build's API endpoint and derives its http form by case-sensitive text replacement.
 */
#include "parameters/endpoint.h"

#include "buildconfig.h"

namespace Vellora {

QString builtInEndpoint()
{
    return QString::fromLatin1(BuildConfig::kApiUrl);
}

QString switchedToHttp(QString endpoint)
{
    return endpoint.replace(QStringLiteral("https"), QStringLiteral("http"));
}

}  // namespace Vellora
