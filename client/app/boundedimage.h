#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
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

// An icon file, such as the product icon the update server names, read and
// decoded within the same bounds; a refusal is logged. Null when refused or
// unreadable, as for a missing file, so that the caller's fallback applies.
QPixmap boundedPixmapFromFile(const QString& path);

}  // namespace Vellora
