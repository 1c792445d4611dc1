// What the kit shares with programs built apart from it and with the kernel
// has one binary form, the same in the i386 build as in the x86_64 one:
// the public records and the hidraw ioctls. Nothing here runs; a layout or
// request number that drifts stops the build.

#include "TessaroInterface.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <cstddef>

static_assert(offsetof(_TsrDeviceInfo, devType) == 0 && offsetof(_TsrDeviceInfo, pid) == 4
              && offsetof(_TsrDeviceInfo, vid) == 6 && offsetof(_TsrDeviceInfo, firmware) == 8
              && offsetof(_TsrDeviceInfo, detailA) == 12 && offsetof(_TsrDeviceInfo, detailB) == 16
              && offsetof(_TsrDeviceInfo, handle) == 18 && offsetof(_TsrDeviceInfo, name) == 20
              && offsetof(_TsrDeviceInfo, path) == 276 && offsetof(_TsrDeviceInfo, widthData) == 537
              && sizeof(_TsrDeviceInfo) == 540 && alignof(_TsrDeviceInfo) == 4);

static_assert(offsetof(_PointData, id) == 0 && offsetof(_PointData, state) == 4 && offsetof(_PointData, status) == 8
              && offsetof(_PointData, x) == 12 && offsetof(_PointData, y) == 16 && offsetof(_PointData, width) == 20
              && offsetof(_PointData, height) == 24 && offsetof(_PointData, handle) == 28 && sizeof(_PointData) == 32
              && alignof(_PointData) == 4);

static_assert(offsetof(_TsrDeviceData, spare) == 0 && offsetof(_TsrDeviceData, length) == 4
              && offsetof(_TsrDeviceData, handle) == 6 && offsetof(_TsrDeviceData, data) == 8
              && sizeof(_TsrDeviceData) == 72 && alignof(_TsrDeviceData) == 4);

// The kernel's record of HIDIOCGRAWINFO, and the request numbers as the
// kernel decodes them (HIDIOCGRAWNAME with the kit's 256-byte buffer).
static_assert(offsetof(hidraw_devinfo, bustype) == 0 && offsetof(hidraw_devinfo, vendor) == 4
              && offsetof(hidraw_devinfo, product) == 6 && sizeof(hidraw_devinfo) == 8);
static_assert(HIDIOCGRAWINFO == 0x80084803u);
static_assert(HIDIOCGRAWNAME(256) == 0x81004804u);
