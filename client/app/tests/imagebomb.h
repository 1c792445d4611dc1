#pragma once

#include <QByteArray>
#include <QtGlobal>

// A grey PNG that declares width x height pixels (bits each), all black, and
// takes a few hundred kilobytes: the rows are compressed as they are made.
QByteArray blackPng(quint32 width, quint32 height, int bits);
