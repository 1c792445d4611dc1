/*
 * Makes one-colour pictures in memory or on disk and looks for a colour in a painted widget, so
 * that a test can tell which picture is on view.
 */
#include "testimages.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QWidget>

QByteArray solidImage(const QColor& colour, const char* format)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool writeSolidImage(const QString& fileName, const QColor& colour)
{
    QFile file(fileName);
    // An encoding that failed leaves no bytes, and writing 0 bytes counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(solidImage(colour)) > 0;
}

bool shows(QWidget* widget, const QColor& colour)
{
    // Lossy formats come back close to, not exactly at, the colour.
    auto near = [&colour](const QColor& pixel) {
        // For red (255, 0, 0) a pixel of 232 still matches, 231 does not.
        return qAbs(pixel.red() - colour.red()) < 24 && qAbs(pixel.green() - colour.green()) < 24
               && qAbs(pixel.blue() - colour.blue()) < 24;
    };
    const QImage shot = widget->grab().toImage();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (near(shot.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}
