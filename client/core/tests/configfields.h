#pragma once

#include <QMap>
#include <QString>

namespace Vellora {
class Config;
}

using ConfigFields = QMap<QString, QString>;

// Every run parameter of config that differs from a fresh Config (the host
// compared with builtInHost), by field name, flags as "true"/"false".
// A table test states exactly these, so any stray change shows.
ConfigFields changedFields(const Vellora::Config& config, const QString& builtInHost);
