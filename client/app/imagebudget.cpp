#include "imagebudget.h"

#include <algorithm>

namespace Vellora {

namespace {

constexpr qint64 kMaxPageBytes = 64 * 1024 * 1024;

// A view holds its images as pixmaps of 32 bits a pixel.
qint64 bytesHeld(const DecodedSize& size)
{
    return std::max(size.pixels * 4, size.bytes);
}

}  // namespace

BoundedImage ImageBudget::decode(const QByteArray& data, const QString& name)
{
    const bool counted = admitted.contains(name);
    const DecodedSize size = decodedSizeOf(data);
    const qint64 held = bytesHeld(size);
    const qint64 left = kMaxPageBytes - spent;
    if (size.refusal.isEmpty() && !counted && held > left)
        return {QImage(), QStringLiteral("%1 bytes shown is more than the %2 bytes left of the page's %3")
                              .arg(held)
                              .arg(left)
                              .arg(kMaxPageBytes)};
    BoundedImage bounded = decodeBoundedImage(data);
    if (!counted && !bounded.image.isNull()) {
        admitted.insert(name);
        spent += held;
    }
    return bounded;
}

void ImageBudget::clear()
{
    admitted.clear();
    spent = 0;
}

}  // namespace Vellora
