#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace Vellora {

// An image from outside, decoded only when the size its header declares is
// within bounds: a small file may declare a picture of gigabytes.
struct BoundedImage
{
    QImage image;     // null when refused or not an image
    QString refusal;  // why it was refused for its size; empty otherwise
};

BoundedImage decodeBoundedImage(const QByteArray& data);

}  // namespace Vellora
