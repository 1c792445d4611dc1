// Entry points of tavisto.dm.deviceapi.SharedMemoryNativeInterface.
#include "tavisto_dm_deviceapi_SharedMemoryNativeInterface.h"

#include "registries.h"
#include "sharedmemory.h"
#include "usblog.h"

#include <syslog.h>

// Returns a handle that Java owns until releaseSharedMemory succeeds, or -1 when the segment
// cannot be had or attached.
JNIEXPORT jlong JNICALL Java_tavisto_dm_deviceapi_SharedMemoryNativeInterface_connectSharedMemoryMacLinux(JNIEnv*,
                                                                                                          jclass,
                                                                                                          jint key,
                                                                                                          jint size)
{
    SharedMemory* memory = new SharedMemory;
    if (!memory->attachMemory(key, size)) {
        // The destructor takes the object out of the registry its constructor put it in, so a
        // failed attempt leaves no entry behind.
        delete memory;
        return -1;
    }
    const jlong handle = HandleRegistry<SharedMemory>::toHandle(memory);
    usblog::line(LOG_DEBUG, usblog::kSegmentConnected, long(handle));
    return handle;
}

JNIEXPORT jobject JNICALL Java_tavisto_dm_deviceapi_SharedMemoryNativeInterface_retrieveSharedMemoryDirectByteBuffer(
    JNIEnv* env, jclass, jlong handle)
{
    usblog::line(LOG_DEBUG, usblog::kBufferAsked, long(handleForLog(handle)));
    SharedMemory* memory = sharedMemorySegments().find(handle);
    if (!memory)
        return nullptr;
    usblog::line(LOG_DEBUG, usblog::kSegmentFound, long(handleForLog(handle)));
    // The buffer is a view of the attached memory, not a copy, with the size asked for at
    // connection as its capacity. It does not keep the segment attached, so Java must not touch it
    // after releaseSharedMemory.
    return env->NewDirectByteBuffer(memory->getSegmentDataSpace(), memory->getCapacity());
}

JNIEXPORT jint JNICALL Java_tavisto_dm_deviceapi_SharedMemoryNativeInterface_releaseSharedMemory(JNIEnv*, jclass,
                                                                                                 jlong handle)
{
    usblog::line(LOG_DEBUG, usblog::kReleaseAsked, long(handleForLog(handle)));
    SharedMemory* memory = sharedMemorySegments().find(handle);
    if (!memory)
        return 0;
    usblog::line(LOG_DEBUG, usblog::kSegmentFound, long(handleForLog(handle)));
    // After a failed detach the object stays alive and registered, so the same handle can be used
    // to try again.
    if (!memory->releaseMemory())
        return 0;
    usblog::line(LOG_DEBUG, usblog::kSegmentDeleting, long(handle));
    delete memory;
    return 1;
}
