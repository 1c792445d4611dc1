#pragma once

#include <QByteArray>
#include <QtGlobal>

// A grey PNG that declares width x height pixels (bits each), all black, and
// takes a few hundred kilobytes: the rows are compressed as they are made.
QByteArray blackPng(quint32 width, quint32 height, int bits);

// A GIF of 35 bytes: one 1 x 1 frame on a logical screen of width x height,
// which the reader decodes whole while it reports the frame's size.
QByteArray screenGif(quint16 width, quint16 height);
