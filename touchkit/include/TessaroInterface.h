#pragma once

// Public interface of libTessaroSDK: the records of a touch frame, its touch
// points and raw reports, the callback types and the facade that drives the kit.

#include <cstdint>

#define TESSARO_EXPORT __attribute__((visibility("default")))

// One touch frame, as the kit knows it. Two records name the same frame when
// vid, pid and path are equal.
struct _TsrDeviceInfo
{
    uint32_t devType;  // 1: product id below 0x100, else 2
    uint16_t pid;
    uint16_t vid;
    uint16_t firmware;  // family 1 only; 0 when it was not read
    uint32_t detailA;
    uint16_t detailB;
    uint16_t handle;    // the frame's descriptor, cut to 16 bits
    char name[256];     // hidraw device name, NUL-terminated
    char path[261];     // device node, NUL-terminated
    uint8_t widthData;  // set while the frame sends width and height
};

// One touch point. state: 0 none, 1 down, 2 move, 3 up.
struct _PointData
{
    int32_t id;
    int32_t state;
    int32_t status;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t handle;
};

// One report as read from a frame; bytes from `length` on are 0.
struct _TsrDeviceData
{
    uint32_t spare;
    uint16_t length;
    uint16_t handle;
    unsigned char data[64];
};

// Callbacks run on the kit's own threads and get the user data given at
// registration as their last argument.
// Multitouch: the points of one touch report (2 or 6, empty slots included).
typedef void (*TsrMultitouchCallback)(const _PointData* points, int count, const void* userData);
// Raw data: every report read; the callback owns the record and frees it with delete.
typedef void (*TsrRawDataCallback)(_TsrDeviceData* report, const void* userData);
// Device: a frame was attached (true) or removed (false). The record is valid
// only during the call. The result is ignored.
typedef int (*TsrDeviceCallback)(_TsrDeviceInfo* device, bool attached, const void* userData);

// The kit's facade. One device manager serves the whole process: making a
// facade replaces (and stops) the manager of any earlier one, and destroying
// the facade that made the current manager stops it. Every call acts on the
// current manager, whichever facade made it; with none (the facade that made
// it was destroyed), calls give 0 or false.
class TESSARO_EXPORT TessaroInterface
{
public:
    TessaroInterface();
    ~TessaroInterface();
    TessaroInterface(const TessaroInterface&) = delete;
    TessaroInterface& operator=(const TessaroInterface&) = delete;

    // Starts watching frames (first call) and stores the callbacks; copies the
    // listed frames into `list`, at most `max` of them (0: all, at most 64).
    int InitTouch(_TsrDeviceInfo* list, int max, TsrMultitouchCallback multitouchCb, TsrDeviceCallback deviceCb,
                  void* userData);
    int InitTouchRawData(_TsrDeviceInfo* list, int max, TsrRawDataCallback rawDataCb, TsrDeviceCallback deviceCb,
                         void* userData);
    void RegisterMultitouchCb(TsrMultitouchCallback multitouchCb);
    void RegisterRawDataCb(TsrRawDataCallback rawDataCb);
    // Stops every kit thread and forgets the frames; InitTouch starts again.
    void ExitTouch();
    int GetDeviceCount();

    // Commands. Each blocks for up to about 100 ms per awaited reply.
    bool SendData(_TsrDeviceInfo* device, unsigned char* command, int commandLength, unsigned char* reply,
                  int replyLength);
    bool EnableTouch(_TsrDeviceInfo* device);
    bool DisableTouch(_TsrDeviceInfo* device);
    bool EnableRawData(_TsrDeviceInfo* device);
    bool DisableRawData(_TsrDeviceInfo* device);
    // Writes 16 bytes.
    bool GetUniqueID(_TsrDeviceInfo* device, unsigned char* uniqueId);
    bool SetWidthDataEnable(_TsrDeviceInfo* device, bool on);
    // Writes at most 60 bytes: the model text and a NUL.
    bool GetProductModel(_TsrDeviceInfo* device, char* model);
};
