#pragma once

#include "boundedimage.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace Vellora {

// The images one view shows together, such as those of one page or one
// message: each within the bounds of boundedimage.h, and together at most
// 64 MiB as the view holds them. Beyond that the rest are refused, while the
// view shows what fits.
class ImageBudget
{
public:
    // Counts an image of this size, named name, when it fits what is left;
    // else says why it does not. One counted before under the same name fits
    // and is not counted again.
    QString admit(const QString& name, const DecodedSize& size);
    // The image named name checked, admitted and decoded on this thread.
    BoundedImage decode(const QByteArray& data, const QString& name);
    // A new page: nothing is counted.
    void clear();

private:
    QSet<QString> admitted;  // the names of the images counted
    qint64 spent = 0;
};

}  // namespace Vellora
