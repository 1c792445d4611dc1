#include "parameters/binarysettings.h"

#include "parameters/initext.h"

#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <zlib.h>

namespace Vellora {

namespace {

// A parameter file is a few hundred bytes of text; a larger length header is
// damage, and trusting it would reserve that much memory before inflating.
constexpr quint32 kMaxTextLength = 1024 * 1024;

// The text of a compressed file; false when the length header and a complete,
// intact zlib stream do not agree.
bool uncompressText(const QByteArray& compressed, QByteArray& text)
{
    text.clear();
    if (compressed.isEmpty())
        return true;
    if (compressed.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(compressed.constData());
    if (length > kMaxTextLength)
        return false;

    text.resize(static_cast<int>(length));
    uLongf textLength = length;
    Bytef scratch = 0;  // zlib wants somewhere to write even for an empty text
    const int result = uncompress(length ? reinterpret_cast<Bytef*>(text.data()) : &scratch, &textLength,
                                  reinterpret_cast<const Bytef*>(compressed.constData()) + 4,
                                  static_cast<uLong>(compressed.size() - 4));
    if (result != Z_OK || textLength != length) {
        text.clear();
        return false;
    }
    return true;
}

}  // namespace

bool BinarySettings::readBinFile(QIODevice& device, QMap<QString, QVariant>& map)
{
    QByteArray text;
    const bool uncompressed = uncompressText(device.readAll(), text);
    device.close();
    if (!uncompressed)
        return false;

    const IniText ini = readIniText(text);
    map = ini.joinedTexts();
    return ini.wellFormed;
}

bool BinarySettings::writeBinFile(QIODevice& device, const QMap<QString, QVariant>& map)
{
    QTemporaryFile textFile;
    if (!textFile.open())
        return false;
    {
        QSettings ini(textFile.fileName(), QSettings::IniFormat);
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            ini.setValue(entry.key(), entry.value());
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }

    // By name: the settings library may have replaced the file while writing it.
    QFile written(textFile.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return false;
    const QByteArray compressed = qCompress(written.readAll());
    return device.write(compressed) == compressed.size();
}

QSettings::Format BinarySettings::format()
{
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("bin"), readBinFile, writeBinFile, Qt::CaseSensitive);
    return registered;
}

}  // namespace Vellora
