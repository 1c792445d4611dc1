#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace Vellora {

// The text the settings library's INI writer makes of the keys: one section
// per first key part, sections and keys sorted by name, non-ASCII characters
// escaped, so that the library and readIniText() read the same values back.
// Texts, numbers, flags and non-empty text lists only: nothing for a map that
// holds another kind of value.
std::optional<QByteArray> writeIniText(const QMap<QString, QVariant>& values);

// The pieces readIniText() gives for a value writeIniText() wrote.
QStringList iniPieces(const QVariant& value);

}  // namespace Vellora
