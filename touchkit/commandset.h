#pragma once

// The frames' commands, each in the form the frame's family and firmware select.

#include "TessaroInterface.h"

class TessaroManage;

namespace TsrCommands {

bool SwitchTouch(TessaroManage& manager, const _TsrDeviceInfo* device, bool on);
bool SwitchRawData(TessaroManage& manager, const _TsrDeviceInfo* device, bool on);
bool GetUniqueID(TessaroManage& manager, const _TsrDeviceInfo* device, unsigned char* uniqueId);
bool SetWidthDataEnable(TessaroManage& manager, const _TsrDeviceInfo* device, bool on);
bool GetProductModel(TessaroManage& manager, const _TsrDeviceInfo* device, char* model);

}  // namespace TsrCommands
