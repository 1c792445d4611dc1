#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace Vellora {

// Images from outside are decoded only when what their decoding will
// allocate is within bounds: a small file may declare a picture of
// gigabytes. The bounds: 4096 x 4096 pixels, 16 MiB decoded, 16 MiB of file.
// Only formats whose decoded size the header gives are read: PNG, JPEG, GIF
// (its whole logical screen, at 32 bits a pixel), BMP, PBM, PGM, PPM, XBM and
// XPM.

// What decoding data will allocate, from its header alone.
struct DecodedSize
{
    qint64 pixels = 0;
    qint64 bytes = 0;
    QString refusal;  // why it is beyond the bounds; empty otherwise, also for what is no image
};
DecodedSize decodedSizeOf(const QByteArray& data);

struct BoundedImage
{
    QImage image;     // null when refused or not an image
    QString refusal;  // why it was refused; empty otherwise
};

BoundedImage decodeBoundedImage(const QByteArray& data);

// An image file, such as the product icon the update server names or the
// splash picture, read and decoded within the same bounds; a refusal is
// logged. Null when refused or unreadable, as for a missing file, so that the
// caller's fallback applies.
QPixmap boundedPixmapFromFile(const QString& path);

}  // namespace Vellora
