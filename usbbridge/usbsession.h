#pragma once

// libusb's default context, which exists while Java is subscribed. Devices
// are opened in it, so the context also lives on after an unsubscription
// until the last open device is closed.
namespace UsbSession {

// Sets the default context up (subscription). False when libusb fails.
bool start();
// Ends the subscription's claim on the context; libusb ends now or when the
// last open device closes.
void stop();

// An open device's claim on the context. False (and nothing claimed) when
// there is no subscription.
bool acquireForOpen();
void releaseAfterClose();

}  // namespace UsbSession
