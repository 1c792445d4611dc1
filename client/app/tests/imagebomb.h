#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

// A grey PNG that declares width x height pixels (bits each), all black, and
// takes a few hundred kilobytes: the rows are compressed as they are made.
QByteArray blackPng(quint32 width, quint32 height, int bits);

// A GIF of 35 bytes: one 1 x 1 frame on a logical screen of width x height,
// which the reader decodes whole while it reports the frame's size.
QByteArray screenGif(quint16 width, quint16 height);

// A 1 x 1 grey PNG with the given chunks (type, data) between its header and
// its pixels.
QByteArray pngWithChunks(const QList<QPair<QByteArray, QByteArray>>& chunks);

// The data of a zTXt chunk whose text inflates to textBytes bytes.
QByteArray zTxtData(int textBytes);

// A 1 x 1 grey PNG with count zTXt chunks, each of which inflates to
// textBytes bytes of text.
QByteArray pngWithText(int count, int textBytes);

// A black grey progressive JPEG of side x side pixels whose last scan is
// repeated until it has the number of scans asked for; empty when it cannot
// be made (fewer scans than the writer makes).
QByteArray progressiveJpeg(int side, int scans);
