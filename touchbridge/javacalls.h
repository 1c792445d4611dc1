#pragma once

// The bridge's calls into the Java device manager: the two static methods it
// calls from the kit's threads. The library's own form goes through the
// virtual machine; the tests hand in a recording one.

class JavaCalls
{
public:
    virtual ~JavaCalls() = default;

    // DeviceDiscoveryService.handleAPIHotPlugEvent()
    virtual void hotPlugEvent() = 0;
    // TouchPanelDeviceIO.drawData(dataPoint, state, x, y)
    virtual void drawData(int dataPoint, int state, int x, int y) = 0;
    // Every later call does nothing; calls already running finish.
    virtual void disconnect() = 0;
};
