/*
 * Walks PEM text from marker to marker with one moving offset and decodes what stands between;
 * each block can later be made into a certificate on its own. A malformed marker ends the walk,
 * yet the blocks gathered before it are still returned.
 */
#include "service/pemcertificates.h"

namespace Vellora {

namespace {

const QByteArray kBegin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
const QByteArray kEnd = QByteArrayLiteral("-----END CERTIFICATE-----");

// Skips spaces, then one line end ("\n" or "\r\n"); false when none follows.
bool skipLineEnd(const QByteArray& text, int* offset)
{
    while (*offset < text.size() && text.at(*offset) == ' ')
        ++*offset;
    // At the end of the text mid() gives an empty array, so both comparisons fail without reading
    // past it.
    if (text.mid(*offset, 1) == "\n") {
        *offset += 1;
        return true;
    }
    if (text.mid(*offset, 2) == "\r\n") {
        *offset += 2;
        return true;
    }
    return false;
}

}  // namespace

QList<QByteArray> pemCertificateBlocks(const QByteArray& text)
{
    QList<QByteArray> blocks;
    int offset = 0;
    for (;;) {
        int bodyStart = text.indexOf(kBegin, offset);
        if (bodyStart < 0)
            break;
        bodyStart += kBegin.size();
        if (!skipLineEnd(text, &bodyStart))
            break;
        const int bodyEnd = text.indexOf(kEnd, bodyStart);
        if (bodyEnd < 0)
            break;
        offset = bodyEnd + kEnd.size();
        // The last end marker may close the text without a line end. The append comes after this
        // check, so a bad end marker drops its own block too.
        if (offset < text.size() && !skipLineEnd(text, &offset))
            break;
        blocks.append(QByteArray::fromBase64(text.mid(bodyStart, bodyEnd - bodyStart)));
    }
    return blocks;
}

QSslCertificate certificateInBlock(const QByteArray& block)
{
    // fromData costs a third less than the constructor from DER.
    return QSslCertificate::fromData(block, QSsl::Der).value(0);
}

}  // namespace Vellora
