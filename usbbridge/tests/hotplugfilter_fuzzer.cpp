// Input: the vendor attribute, the device type and the action, apart by NUL
// bytes; a missing part stands for an attribute udev does not have. Each
// result is checked against the header's contract, written out again here.
#include "devicequirks.h"
#include "hotplugfilter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

uint16_t contractVendor(const std::optional<std::string>& text)
{
    if (!text)
        return 0;
    std::string digits = *text;
    if (!digits.empty() && digits.back() == '\n')
        digits.pop_back();
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return 0;
    return uint16_t(std::stoul(digits, nullptr, 16));
}

bool contractInterest(const std::optional<std::string>& type, const std::optional<std::string>& action, uint16_t vendor)
{
    if (type != "usb_device")
        return false;
    return action == "remove" || (action == "add" && isHotPlugVendor(vendor));
}

const char* orNull(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::optional<std::string>> parts(3);
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (size_t part = 0; part < parts.size() && start <= input.size(); ++part) {
        const size_t end = std::min(input.find('\0', start), input.size());
        parts[part] = input.substr(start, end - start);
        start = end + 1;
    }
    const auto& [vendorText, type, action] = std::tie(parts[0], parts[1], parts[2]);

    const uint16_t vendor = parseVendorAttribute(orNull(vendorText));
    if (vendor != contractVendor(vendorText))
        std::abort();
    if (isHotPlugEventOfInterest(orNull(type), orNull(action), vendor) != contractInterest(type, action, vendor))
        std::abort();
    return 0;
}
