#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

class QWidget;

// A 16 x 16 image of one colour, encoded in format ("PNG", "JPEG").
QByteArray solidImage(const QColor& colour, const char* format = "PNG");
// Writes solidImage(colour) to fileName; false when it cannot.
bool writeSolidImage(const QString& fileName, const QColor& colour);
// Whether the widget, as painted now, has a pixel of about this colour.
bool shows(QWidget* widget, const QColor& colour);
