#pragma once

#include <jni.h>

// Java's subscription to USB hot-plug and screen-size events. It also owns
// the library's log connection and libusb's default context.
void subscribeUSBChangeEvents(JNIEnv* env);
void unsubscribeUSBChangeEvents(JNIEnv* env);

// Called by the screen-size thread with the new size of the root window.
void resize_cb(int width, int height);
