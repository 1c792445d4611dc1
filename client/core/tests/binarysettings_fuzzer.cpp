// Feeds arbitrary bytes to the compressed parameter-file reader. Mutating the
// compressed bytes almost never leaves an intact zlib stream, so most
// mutations change the INI text inside and compress it again as the writer
// does; the rest mutate the compressed bytes themselves.
#include "parameters/binarysettings.h"

#include <QBuffer>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// Looking inside larger texts would make the fuzzer allocate what a damaged
// length header claims.
constexpr size_t kMaxText = 64 * 1024;

void silenceQt(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // qUncompress complains about every damaged stream it is given.
    qInstallMessageHandler(silenceQt);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QMap<QString, QVariant> map;
    Vellora::BinarySettings::readBinFile(device, map);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    const bool inside = seed % 8 != 0 && size > 4 && qFromBigEndian<quint32>(data) <= kMaxText;
    QByteArray text = inside ? qUncompress(data, static_cast<int>(size)) : QByteArray();
    if (text.isEmpty())
        return LLVMFuzzerMutate(data, size, maxSize);

    const size_t textSize = static_cast<size_t>(text.size());
    text.resize(static_cast<int>(qMax(textSize, maxSize)));
    const size_t mutatedSize = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(text.data()), textSize, text.size());
    text.truncate(static_cast<int>(mutatedSize));
    const QByteArray compressed = qCompress(text);
    if (static_cast<size_t>(compressed.size()) > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    memcpy(data, compressed.constData(), compressed.size());
    return compressed.size();
}
