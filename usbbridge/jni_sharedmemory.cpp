// Entry points of tavisto.dm.deviceapi.SharedMemoryNativeInterface.
#include "tavisto_dm_deviceapi_SharedMemoryNativeInterface.h"

#include "registries.h"
#include "sharedmemory.h"

#include <syslog.h>

JNIEXPORT jlong JNICALL Java_tavisto_dm_deviceapi_SharedMemoryNativeInterface_connectSharedMemoryMacLinux(
    JNIEnv*, jclass, jint key, jint size)
{
    SharedMemory* memory = new SharedMemory;
    if (!memory->attachMemory(key, size)) {
        delete memory;
        return -1;
    }
    const jlong handle = HandleRegistry<SharedMemory>::toHandle(memory);
    syslog(LOG_DEBUG, "SHAREDMEMORY: Successfully attached and created a new Shared Memory Instance (%ld)", long(handle));
    return handle;
}

JNIEXPORT jobject JNICALL Java_tavisto_dm_deviceapi_SharedMemoryNativeInterface_retrieveSharedMemoryDirectByteBuffer(
    JNIEnv* env, jclass, jlong handle)
{
    syslog(LOG_DEBUG, "SHAREDMEMORY: retrieveSharedMemoryDirectByteBuffer() called for Shared Memory Instance (%ld)",
           long(handleForLog(handle)));
    SharedMemory* memory = sharedMemorySegments().find(handle);
    if (!memory)
        return nullptr;
    syslog(LOG_DEBUG, "SHAREDMEMORY: Shared Memory Instance (%ld) found.", long(handleForLog(handle)));
    return env->NewDirectByteBuffer(memory->getSegmentDataSpace(), memory->getCapacity());
}

JNIEXPORT jint JNICALL Java_tavisto_dm_deviceapi_SharedMemoryNativeInterface_releaseSharedMemory(JNIEnv*, jclass,
                                                                                                  jlong handle)
{
    syslog(LOG_DEBUG, "SHAREDMEMORY: releaseSharedMemory() called for Shared Memory Instance (%ld)",
           long(handleForLog(handle)));
    SharedMemory* memory = sharedMemorySegments().find(handle);
    if (!memory)
        return 0;
    syslog(LOG_DEBUG, "SHAREDMEMORY: Shared Memory Instance (%ld) found.", long(handleForLog(handle)));
    if (!memory->releaseMemory())
        return 0;
    syslog(LOG_DEBUG, "SHAREDMEMORY: Deleting Shared Memory Instance (%ld)", long(handle));
    delete memory;
    return 1;
}
