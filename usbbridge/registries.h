#pragma once

#include "handleregistry.h"

class USBDevice;
class SharedMemory;

// The live native objects that Java holds handles of.
HandleRegistry<USBDevice>& usbDevices();
HandleRegistry<SharedMemory>& sharedMemorySegments();
