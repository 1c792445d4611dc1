#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <atomic>
#include <chrono>

namespace Vellora {

class Product;

// Images from outside are decoded only when what decoding them costs is
// within bounds: a small file may declare a picture of gigabytes, or hide
// costs its header does not state. Before any decoder sees it, an image's
// structure is checked: a PNG loses its text, profile and palette chunks,
// which show no pixels yet are inflated and kept whole, and is refused when
// they hold more than 64 KiB; a JPEG of more than 32 scans, each a pass over
// the whole picture, is refused. Then its header: 4096 x 4096 pixels, 16 MiB
// as the client holds it (a pixmap of 32 bits a pixel, or what decoding
// allocates where that is more), 16 MiB of file. Only formats whose size the
// header gives are read: PNG, JPEG, GIF (its whole logical screen), BMP, PBM,
// PGM, PPM, XBM and XPM. Decoding itself stops after 2 seconds of CPU time.

// What decoding data will allocate and the client then hold, from its header alone.
struct DecodedSize
{
    qint64 pixels = 0;
    qint64 bytes = 0;
    QString refusal;  // why it is beyond the bounds; empty otherwise, also for what is no image
};

// An image checked, without decoding, for its structure and its header.
struct CheckedImage
{
    QByteArray data;   // what its decoder is given: a PNG without its costly chunks
    DecodedSize size;  // its refusal, if any, is the image's
};
CheckedImage checkImage(const QByteArray& data);

struct BoundedImage
{
    QImage image;     // null when refused or not an image
    QString refusal;  // why it was refused; empty otherwise
};

constexpr std::chrono::milliseconds kMaxDecodeCpuTime{2000};

// Decodes an image that checkImage did not refuse, on the calling thread.
// Refused when stop becomes true, or when the thread has spent more than
// maxCpuTime decoding it: the decoder is given no more data, whatever the
// format.
BoundedImage decodeCheckedImage(const CheckedImage& checked, const std::atomic<bool>& stop,
                                std::chrono::milliseconds maxCpuTime = kMaxDecodeCpuTime);

// checkImage, then decodeCheckedImage.
BoundedImage decodeBoundedImage(const QByteArray& data);

// An image file, such as the icon given with -i or the splash picture, read
// and decoded within the same bounds; a refusal is logged under path. Null
// when refused or unreadable, as for a missing file, so that the caller's
// fallback applies.
QPixmap boundedPixmapFromFile(const QString& path);

// The product's downloaded icon, read from the file it was kept in as
// boundedPixmapFromFile reads a file; a refusal is logged under the icon's
// URL, the one the update server named.
// I/O: reads the settings store for the file.
QPixmap boundedProductIcon(const Product& product);

}  // namespace Vellora
