#pragma once

#include <string>

// The libusb name of a result code for log lines; the empty text for 0 and
// for codes libusb does not define.
std::string getLibUSBErrorString(int code);
