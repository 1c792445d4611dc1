/*
 * Keeps libusb's default context alive while a subscription or an open device claims it, with one
 * mutex guarding all the state. start() initialises it if needed, and whichever of stop() and
 * releaseAfterClose() drops the last claim ends it. Each successful acquireForOpen() needs one
 * releaseAfterClose(), called after the device is closed.
 */
#include "usbsession.h"

#include <libusb.h>

#include <mutex>

namespace {

std::mutex g_mutex;
bool g_subscribed = false;
bool g_contextLive = false;
int g_openDevices = 0;

// Call with g_mutex held.
void endContextWhenUnused()
{
    if (g_contextLive && !g_subscribed && g_openDevices == 0) {
        libusb_exit(nullptr);
        g_contextLive = false;
    }
}

}  // namespace

namespace UsbSession {

bool start()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_contextLive) {
        if (libusb_init(nullptr) != 0)
            return false;
        g_contextLive = true;
    }
    g_subscribed = true;
    return true;
}

void stop()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_subscribed = false;
    endContextWhenUnused();
}

bool acquireForOpen()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_subscribed || !g_contextLive)
        return false;
    ++g_openDevices;
    return true;
}

void releaseAfterClose()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_openDevices > 0)
        --g_openDevices;
    endContextWhenUnused();
}

}  // namespace UsbSession
