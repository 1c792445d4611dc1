/*
 * Pins the plain functions that write device ids as text, sort vendors, filter udev events and
 * name libusb codes, with no device, udev or JVM involved. The event filter, the attribute parser
 * and the error names are checked from tables, and a failing row prints its input. The tests share
 * no state, so they can run in whatever order.
 */
#include "deviceid.h"
#include "devicequirks.h"
#include "hotplugfilter.h"
#include "usberrors.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceId, FormatsBusAddressIdsAndClass)
{
    EXPECT_EQ(formatDeviceId(2, 3, 0x172F, 0x0031, 0, 0), "002/003-172f-0031-00-00");
    // A vendor or product id with its top bit set is written as a sign-extended 32-bit number:
    // 0xDF11 gives ffffdf11, eight digits instead of four. Java passes this exact text back on
    // connect, so the odd width is part of the format.
    EXPECT_EQ(formatDeviceId(1, 7, 0x0483, 0xDF11, 0, 0), "001/007-0483-ffffdf11-00-00");
    // Bus and address are decimal, the rest is hexadecimal. 0x8000 is the lowest id that gets
    // extended and 0x7FFF the highest that does not.
    EXPECT_EQ(formatDeviceId(123, 45, 0x8000, 0x7FFF, 0xFF, 0x0A), "123/045-ffff8000-7fff-ff-0a");
    EXPECT_EQ(formatBusAddress(1, 4), "001/004");
    EXPECT_EQ(formatVendorForLog(0x078C), "078c");
    EXPECT_EQ(formatVendorForLog(0xFFFF), "ffffffff");
}

TEST(DeviceId, SupportedAndHotPlugVendors)
{
    for (uint16_t vendor : {0x0483, 0x078C, 0x08CA, 0x10C4, 0x172F, 0x5543}) {
        EXPECT_TRUE(isSupportedVendor(vendor)) << vendor;
        EXPECT_TRUE(isHotPlugVendor(vendor)) << vendor;
    }
    // 0x0403 tells the two queries apart: its arrival is announced although the vendor is not
    // supported.
    EXPECT_FALSE(isSupportedVendor(0x0403));
    EXPECT_TRUE(isHotPlugVendor(0x0403));
    EXPECT_FALSE(isSupportedVendor(0x1234));
    EXPECT_FALSE(isHotPlugVendor(0x1234));
}

TEST(HotPlugFilter, WholeDevicesOfInterestOnly)
{
    struct Case
    {
        const char* type;
        const char* action;
        uint16_t vendor;
        bool interesting;
    };
    // The vendor counts for an arrival only. A removal passes even with vendor 0, which is also
    // what parseVendorAttribute gives for a missing attribute.
    const Case cases[] = {
        {"usb_device", "add", 0x172F, true},        {"usb_device", "add", 0x0403, true},
        {"usb_device", "add", 0x1234, false},       {"usb_device", "remove", 0x1234, true},
        {"usb_device", "remove", 0, true},          {"usb_device", "change", 0x172F, false},
        {"usb_device", "bind", 0x172F, false},      {"usb_interface", "add", 0x172F, false},
        {"usb_interface", "remove", 0x172F, false}, {nullptr, "add", 0x172F, false},
        {"usb_device", nullptr, 0x172F, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isHotPlugEventOfInterest(c.type, c.action, c.vendor), c.interesting)
            << (c.type ? c.type : "null") << " " << (c.action ? c.action : "null") << " " << c.vendor;
}

TEST(HotPlugFilter, VendorAttributeIsHexadecimal)
{
    // One trailing newline is dropped, then one to four hexadecimal digits must make up the whole
    // text. "0172f" would fit in 16 bits but has five digits, and the sign, leading space and 0x
    // prefix that strtoul accepts are refused as well.
    const struct
    {
        const char* text;
        uint16_t vendor;
    } cases[] = {
        {"172f", 0x172F}, {"0403\n", 0x0403}, {"172F\n", 0x172F}, {"ffff\n", 0xFFFF}, {"f", 0x000F},   {nullptr, 0},
        {"", 0},          {"\n", 0},          {"zz", 0},          {"12zz", 0},        {"1ffff", 0},    {"0172f", 0},
        {"-1", 0},        {" 172f", 0},       {"0x172f", 0},      {"+172f", 0},       {"172f\n\n", 0}, {"172f ", 0},
        {"172f\r\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseVendorAttribute(c.text), c.vendor) << (c.text ? c.text : "null");
}

TEST(UsbErrors, NamesEveryLibusbCode)
{
    // The codes run from -1 to -12 and then jump to -99. The last three rows are values that are
    // not error codes, among them 0, which is libusb's success.
    const std::pair<int, const char*> names[] = {{-1, "LIBUSB_ERROR_IO"},
                                                 {-2, "LIBUSB_ERROR_INVALID_PARAM"},
                                                 {-3, "LIBUSB_ERROR_ACCESS"},
                                                 {-4, "LIBUSB_ERROR_NO_DEVICE"},
                                                 {-5, "LIBUSB_ERROR_NOT_FOUND"},
                                                 {-6, "LIBUSB_ERROR_BUSY"},
                                                 {-7, "LIBUSB_ERROR_TIMEOUT"},
                                                 {-8, "LIBUSB_ERROR_OVERFLOW"},
                                                 {-9, "LIBUSB_ERROR_PIPE"},
                                                 {-10, "LIBUSB_ERROR_INTERRUPTED"},
                                                 {-11, "LIBUSB_ERROR_NO_MEM"},
                                                 {-12, "LIBUSB_ERROR_NOT_SUPPORTED"},
                                                 {-99, "LIBUSB_ERROR_OTHER"},
                                                 {0, ""},
                                                 {-13, ""},
                                                 {5, ""}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(getLibUSBErrorString(code), name) << code;
}

}  // namespace
