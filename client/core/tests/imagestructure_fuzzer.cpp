// Feeds arbitrary bytes to the PNG chunk walk and the JPEG scan count, and
// checks each result against the header's contract, written out again here.
#include "fetch/imagestructure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray kSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

void checkPng(const QByteArray& data)
{
    const Vellora::PngChunkWalk walk = Vellora::walkPngChunks(data);
    const QByteArray& kept = walk.kept;
    if (!data.startsWith(kSignature)) {
        if (kept != data || walk.costlyBytes != 0)
            std::abort();
        return;
    }
    // Whole chunks after the signature, none of them costly, ending at the
    // first IEND; the data of the costly ones counted, out of what is left.
    if (!kept.startsWith(kSignature) || walk.costlyBytes < 0 || kept.size() + walk.costlyBytes > data.size())
        std::abort();
    int at = kSignature.size();
    bool ended = false;
    while (at < kept.size()) {
        if (ended || kept.size() - at < 12)
            std::abort();
        const quint32 length = quint32(uchar(kept[at])) << 24 | quint32(uchar(kept[at + 1])) << 16
                               | quint32(uchar(kept[at + 2])) << 8 | quint32(uchar(kept[at + 3]));
        const QByteArray type = kept.mid(at + 4, 4);
        if (length >= 0x80000000u || length > quint32(kept.size() - at - 12) || type == "tEXt" || type == "zTXt"
            || type == "iTXt" || type == "iCCP" || type == "sPLT")
            std::abort();
        ended = type == "IEND";
        at += int(length) + 12;
    }
    const Vellora::PngChunkWalk again = Vellora::walkPngChunks(kept);
    if (again.kept != kept || again.costlyBytes != 0)
        std::abort();
}

void checkJpeg(const QByteArray& data)
{
    const int scans = Vellora::jpegScanCount(data);
    if (scans < 0 || scans > data.count("\xFF\xDA") || (!data.startsWith("\xFF\xD8") && scans != 0))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    checkPng(bytes);
    checkJpeg(bytes);
    return 0;
}
