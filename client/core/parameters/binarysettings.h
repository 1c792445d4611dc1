#pragma once

#include <QIODevice>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace Vellora {

// The compressed form of the parameter file: a 4-byte big-endian length of the
// INI text followed by a zlib stream of that text.
class BinarySettings
{
public:
    BinarySettings() = delete;

    static bool readBinFile(QIODevice& device, QMap<QString, QVariant>& map);
    static bool writeBinFile(QIODevice& device, const QMap<QString, QVariant>& map);

    // The settings format for the compressed form, registered on first use.
    static QSettings::Format format();
};

}  // namespace Vellora
