// Feeds arbitrary bytes to the compressed parameter-file reader.
#include "binarysettings.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QMap<QString, QVariant> map;
    Vellora::BinarySettings::readBinFile(device, map);
    return 0;
}
