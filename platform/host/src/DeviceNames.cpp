#include "DeviceNames.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace host
{
namespace
{
// USB hubs chain at most this deep below the root hub.
constexpr size_t kMaxPortChainDepth = 7;
constexpr size_t kMaxPortNumberDigits = 3;
constexpr uint32_t kInstanceSeed = 0x811C9DC5u; // FNV-1a, 32 bits
constexpr uint32_t kInstancePrime = 0x01000193u;
constexpr char kHidClassSuffix[] = "{4d1e55b2-f16f-11cf-88cb-001111000030}";
constexpr char kUsbDeviceClassSuffix[] = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Windows derives instance IDs from the port; so do we, from the bus
// number, the port chain and (for interfaces) the interface number.
uint32_t portInstance (const UsbPort& port, const std::optional<unsigned>& interfaceNumber)
{
    std::string key = std::to_string (port.busNumber) + "-" + port.portChain;
    if (interfaceNumber)
        key += ":" + std::to_string (*interfaceNumber);
    uint32_t hash = kInstanceSeed;
    for (unsigned char c : key)
        hash = (hash ^ c) * kInstancePrime;
    return hash;
}

unsigned lastPortNumber (const std::string& chain)
{
    const auto dot = chain.rfind ('.');
    return static_cast<unsigned> (std::strtoul (chain.c_str() + (dot == std::string::npos ? 0 : dot + 1), nullptr, 10));
}

// printf into a short name part.
template <typename... Values>
std::string printed (const char* pattern, Values... values)
{
    char text[64];
    std::snprintf (text, sizeof text, pattern, values...);
    return text;
}

std::string vendorAndProduct (const char* bus, const UsbHidInterface& hid)
{
    return std::string (bus) + printed ("\\VID_%04X&PID_%04X", unsigned (hid.vendorId), unsigned (hid.productId));
}

std::string revision (const UsbHidInterface& hid) { return printed ("&REV_%04X", unsigned (hid.release)); }

std::string interfaceTag (const UsbHidInterface& hid) { return printed ("&MI_%02X", hid.interfaceNumber); }

// The attribute's text without the blanks the kernel pads it with.
std::optional<std::string> trimmed (const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    std::string value (text);
    const auto first = value.find_first_not_of (" \t\n");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = value.find_last_not_of (" \t\n");
    return value.substr (first, last - first + 1);
}

std::optional<uint32_t> parseDigits (const char* text, uint32_t maximum, int base)
{
    const auto value = trimmed (text);
    // Eight hex digits or ten decimal ones hold any 32-bit value.
    if (! value || value->size() > (base == 16 ? 8u : 10u))
        return std::nullopt;
    uint64_t number = 0;
    for (unsigned char c : *value)
    {
        if (base == 16 ? ! std::isxdigit (c) : ! std::isdigit (c))
            return std::nullopt;
        number = number * unsigned (base) + unsigned (std::isdigit (c) ? c - '0' : std::tolower (c) - 'a' + 10);
    }
    if (number > maximum)
        return std::nullopt;
    return static_cast<uint32_t> (number);
}
} // namespace

std::string hidInterfacePath (const UsbHidInterface& hid)
{
    std::string path = "\\\\?\\hid#" + printed ("vid_%04x&pid_%04x", unsigned (hid.vendorId), unsigned (hid.productId));
    if (hid.composite)
        path += printed ("&mi_%02x", hid.interfaceNumber);
    path += printed ("#7&%08x&0&0000#", unsigned (portInstance (hid.port, hid.interfaceNumber)));
    return path + kHidClassSuffix;
}

std::string usbDevicePath (const UsbHidInterface& hid)
{
    return "\\\\?\\usb#" + printed ("vid_%04x&pid_%04x", unsigned (hid.vendorId), unsigned (hid.productId))
           + printed ("#5&%08x&0&%u#", unsigned (portInstance (hid.port, std::nullopt)), lastPortNumber (hid.port.portChain))
           + kUsbDeviceClassSuffix;
}

std::vector<std::string> usbDeviceHardwareIds (const UsbHidInterface& hid)
{
    const auto base = vendorAndProduct ("USB", hid);
    return { base + revision (hid), base };
}

std::vector<std::string> usbInterfaceHardwareIds (const UsbHidInterface& hid)
{
    const auto base = vendorAndProduct ("USB", hid);
    return { base + revision (hid) + interfaceTag (hid), base + interfaceTag (hid) };
}

std::vector<std::string> hidHardwareIds (const UsbHidInterface& hid, const std::optional<CollectionUsage>& usage)
{
    const auto base = vendorAndProduct ("HID", hid);
    const auto tag = hid.composite ? interfaceTag (hid) : std::string();
    std::vector<std::string> ids { base + revision (hid) + tag, base + tag };
    if (usage)
        ids.push_back (printed ("HID_DEVICE_UP:%04X_U:%04X", unsigned (usage->usagePage), unsigned (usage->usage)));
    ids.push_back ("HID_DEVICE");
    return ids;
}

std::optional<uint32_t> parseHexAttribute (const char* text, uint32_t maximum) { return parseDigits (text, maximum, 16); }

std::optional<uint32_t> parseDecimalAttribute (const char* text, uint32_t maximum)
{
    return parseDigits (text, maximum, 10);
}

std::optional<std::string> parsePortChain (const char* text)
{
    const auto value = trimmed (text);
    if (! value)
        return std::nullopt;
    size_t ports = 1;
    size_t digits = 0;
    for (unsigned char c : *value)
    {
        if (c == '.')
        {
            if (digits == 0 || ++ports > kMaxPortChainDepth)
                return std::nullopt;
            digits = 0;
        }
        else if (! std::isdigit (c) || ++digits > kMaxPortNumberDigits)
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}
} // namespace host
