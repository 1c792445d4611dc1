#pragma once

#include "runmode.h"

#include <QString>

namespace Vellora {
class Config;
}

// No API key, a version without a product code, or a product code without a version.
bool hasMissingParameters(const Vellora::Config& config);

// The mode word given last; without one, "-update" in single mode, else "-manager".
QString settleMode(const QString& modeWord, const Vellora::Config& config);

// A version, a product code or a version code is given.
bool namesProductVersion(const Vellora::Config& config);

// Every mode but "-manager" and "-check" needs a version, a product code or a version code.
bool lacksProductVersion(Vellora::RunMode mode, const Vellora::Config& config);
