#pragma once

#include "boundedimage.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace Vellora {

// The images one view shows together, such as those of one page or one
// message: each within the bounds of decodeBoundedImage, and together at
// most 64 MiB as the view holds them, at 32 bits a pixel whatever the
// format (or more, where decoding takes more). Beyond that the rest are
// refused, while the view shows what fits.
class ImageBudget
{
public:
    // The image named name decoded, when it fits what is left; one admitted
    // before, under the same name, is not counted again.
    BoundedImage decode(const QByteArray& data, const QString& name);
    // A new page: nothing is counted.
    void clear();

private:
    QSet<QString> admitted;  // the names of the images counted
    qint64 spent = 0;
};

}  // namespace Vellora
