/*
 * Hands out one process-wide registry per object type, built on first use.
 */
#include "registries.h"

HandleRegistry<USBDevice>& usbDevices()
{
    static HandleRegistry<USBDevice> registry;
    return registry;
}

HandleRegistry<SharedMemory>& sharedMemorySegments()
{
    static HandleRegistry<SharedMemory> registry;
    return registry;
}
