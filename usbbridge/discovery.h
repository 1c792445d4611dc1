#pragma once

#include <string>

// The device ids of every supported device present, joined by "|" in
// libusb's enumeration order. Uses a libusb context of its own.
std::string discoverUSBInputDevices();

// The vendor or product id of the device whose "bus/address" occurs in
// `text`, of any vendor; 0 when none sits there.
int getVid(const std::string& text);
int getPid(const std::string& text);
