/*
 * Maps result codes to constant names through one switch, without keeping state or calling libusb.
 */
#include "usberrors.h"

std::string getLibUSBErrorString(int code)
{
    // The literals must match libusb's enum, as no libusb header is included here to check them.
    switch (code) {
    case -1:
        return "LIBUSB_ERROR_IO";
    case -2:
        return "LIBUSB_ERROR_INVALID_PARAM";
    case -3:
        return "LIBUSB_ERROR_ACCESS";
    case -4:
        return "LIBUSB_ERROR_NO_DEVICE";
    case -5:
        return "LIBUSB_ERROR_NOT_FOUND";
    case -6:
        return "LIBUSB_ERROR_BUSY";
    case -7:
        return "LIBUSB_ERROR_TIMEOUT";
    case -8:
        return "LIBUSB_ERROR_OVERFLOW";
    case -9:
        return "LIBUSB_ERROR_PIPE";
    case -10:
        return "LIBUSB_ERROR_INTERRUPTED";
    case -11:
        return "LIBUSB_ERROR_NO_MEM";
    case -12:
        return "LIBUSB_ERROR_NOT_SUPPORTED";
    case -99:
        return "LIBUSB_ERROR_OTHER";
    // 0 ends here too, so a partial write logs an empty code.
    default:
        return "";
    }
}
