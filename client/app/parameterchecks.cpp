/*
 * Tests which run parameters are given, by whether their text is empty, and picks a mode word when
 * none was given. lacksProductVersion exempts two modes and leaves the rest to
 * namesProductVersion.
 */
#include "parameterchecks.h"

#include "parameters/config.h"

bool hasMissingParameters(const Vellora::Config& config)
{
    const bool hasVersion = !config.getVersion().isEmpty();
    const bool hasProductCode = !config.getProductCode().isEmpty();
    // The flags differ when just one of the pair is given: version "1.0" without a product code
    // counts as missing, both or neither does not.
    return config.getKey().isEmpty() || hasVersion != hasProductCode;
}

QString settleMode(const QString& modeWord, const Vellora::Config& config)
{
    if (!modeWord.isEmpty())
        return modeWord;
    return config.isSingleMode() ? QStringLiteral("-update") : QStringLiteral("-manager");
}

bool namesProductVersion(const Vellora::Config& config)
{
    return !config.getVersion().isEmpty() || !config.getProductCode().isEmpty() || !config.getVersionCode().isEmpty();
}

bool lacksProductVersion(Vellora::RunMode mode, const Vellora::Config& config)
{
    if (mode == Vellora::RunMode::Manager || mode == Vellora::RunMode::Check)
        return false;
    return !namesProductVersion(config);
}
