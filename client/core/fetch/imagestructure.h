#pragma once

#include <QByteArray>

namespace Vellora {

// Walks over the structure of an image file, before any decoder sees it, for
// the costs that its header does not state. Pure: bytes in, values out; any
// bytes are accepted.

// A PNG is its 8-byte signature, then chunks: a 4-byte big-endian length, a
// 4-byte type, that many bytes of data and a 4-byte CRC.
//
// For data that starts with the PNG signature: in kept, the same PNG without
// the chunks that hold nothing needed to show its pixels yet cost its
// decoder memory and time, text being inflated and kept whole: tEXt, zTXt,
// iTXt, the colour profile iCCP and suggested palettes sPLT; in costlyBytes,
// the sum of their data lengths. Every other chunk is kept, byte for byte
// and in its order, up to and including the first IEND. What follows IEND,
// and a chunk that the data's end cuts short, with the bytes after its
// start, are dropped and not counted; a length of 2^31 or more counts as cut
// short. Data without the signature is kept unchanged, with 0 costly bytes.
struct PngChunkWalk
{
    QByteArray kept;
    qint64 costlyBytes = 0;
};
PngChunkWalk walkPngChunks(const QByteArray& data);

// A JPEG is a sequence of markers: 0xFF, any number of further 0xFF bytes,
// then a marker byte that is not 0x00.
//
// The number of scans (start-of-scan markers, 0xDA) that a decoder meets in
// data before the end-of-image marker (0xD9), each scan costing it a pass
// over the whole picture. Markers are found as a decoder finds them: bytes
// that are not part of a marker, among them the entropy-coded data of a scan
// and 0xFF 0x00, are skipped. SOI (0xD8), TEM (0x01) and RST0 to RST7 (0xD0
// to 0xD7) stand alone; every other marker is followed by a 2-byte
// big-endian length that counts itself, and its segment is skipped whole, so
// that an image embedded in one (a thumbnail) adds no scan. The walk ends at
// EOI, at the data's end, at a length below 2, or at a segment that runs past
// the end (a start of scan there is counted). 0 for data that does not
// start with SOI.
int jpegScanCount(const QByteArray& data);

}  // namespace Vellora
