/*
 * Holds the images of one view to a shared total of bytes. decode() checks the data, asks admit()
 * for room and decodes only then, so a refused image costs no decoding.
 */
#include "imagebudget.h"

namespace Vellora {

namespace {

constexpr qint64 kMaxPageBytes = 64 * 1024 * 1024;

}  // namespace

QString ImageBudget::admit(const QString& name, const DecodedSize& size)
{
    if (admitted.contains(name))
        return QString();
    // Comparing with the rest avoids a sum that could overflow; at 60 MiB spent, an image of
    // exactly 4 MiB still fits.
    const qint64 left = kMaxPageBytes - spent;
    if (size.bytes > left)
        return QStringLiteral("%1 bytes shown is more than the %2 bytes left of the page's %3")
            .arg(size.bytes)
            .arg(left)
            .arg(kMaxPageBytes);
    admitted.insert(name);
    spent += size.bytes;
    return QString();
}

BoundedImage ImageBudget::decode(const QByteArray& data, const QString& name)
{
    const CheckedImage checked = checkImage(data);
    if (!checked.size.refusal.isEmpty())
        return {QImage(), checked.size.refusal};
    // Counted before decoding, and kept until clear() even if decoding fails.
    const QString refusal = admit(name, checked.size);
    if (!refusal.isEmpty())
        return {QImage(), refusal};
    const std::atomic<bool> unstopped{false};
    return decodeCheckedImage(checked, unstopped);
}

void ImageBudget::clear()
{
    admitted.clear();
    spent = 0;
}

}  // namespace Vellora
