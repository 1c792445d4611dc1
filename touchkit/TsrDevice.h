#pragma once

#include "TessaroInterface.h"
#include "report.h"

#include <mutex>

// The kit's hold on one touch frame: its record and its open hidraw node.
// The record may be read by the frame's reader while a command changes its
// width-data flag, so it is guarded.
class TsrDevice
{
public:
    // Nodes "/dev/hidraw0" to "/dev/hidraw127" are scanned.
    static constexpr int kNodeCount = 128;

    TsrDevice();
    ~TsrDevice();
    TsrDevice(const TsrDevice&) = delete;
    TsrDevice& operator=(const TsrDevice&) = delete;

    // Fills vid, pid and path of one entry per accepted frame, in node order,
    // at most `max` entries; other fields are left as they were.
    static int EnumTessaro(_TsrDeviceInfo* list, int max);
    static bool IsTessaro(int vid, int pid);

    // Opens the node; true when it is an accepted frame, whose record is then
    // filled (a family-1 frame is asked for its firmware, waiting up to 2 s).
    bool OpenDevice(const char* path);
    bool IsOpen() const;
    void CloseDevice();
    bool IsTessaro(int fd) const;
    void GetDevDetail(int fd);
    _TsrDeviceInfo GetDevInfo() const;
    bool CmpDevInfo(const _TsrDeviceInfo& other) const;
    void SetPtWidthDataMode(bool on);

    // Plain write and blocking read of one report; 0 when not open, negative
    // on error (errno is kept).
    int WriteData(const unsigned char* bytes, int length);
    int ReadData(unsigned char* buffer, int size);
    // The open descriptor, -1 when not open; for waiting on it.
    int Descriptor() const { return fd; }

private:
    bool ReadDetailReply(int descriptor, Report& reply);

    mutable std::mutex recordLock;
    _TsrDeviceInfo devInfo;
    int fd = -1;
};

// Identity of frames: same vendor, product and node path.
bool sameFrame(const _TsrDeviceInfo& a, const _TsrDeviceInfo& b);

// Whether poll's events on a frame's node say that the frame is gone. A read
// of no bytes is an empty report unless they do.
bool frameHungUp(short pollEvents);
