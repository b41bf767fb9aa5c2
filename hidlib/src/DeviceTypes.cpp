// The device-type table and HID_GetFirmwareVersion, which reads revisions
// from the hardware IDs of the system's device nodes.
#include "DeviceTypes.h"

#include "Limits.h"

#include "hidbridge.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace hidbridge
{
namespace
{
constexpr DeviceType kDeviceTypes[] = {
    { 1, kVendorB, 0x0140 },  { 2, kVendorB, 0x0141 },  { 3, kVendorB, 0x0143 },  { 4, kVendorB, 0x014A },
    { 9, kVendorB, 0x015B },  { 10, kVendorB, 0x015C }, { 11, kVendorB, 0x015E }, { 12, kVendorB, 0x0163 },
    { 13, kVendorB, 0x0191 }, { 14, kVendorA, 0x0004 }, { 15, kVendorA, 0x000D },
    { kTypeController, kVendorA, kControllerProductId },
};

// Characters behind "&REV_": the device's release number.
constexpr size_t kRevisionDigits = 4;

void toUpper (char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = char (text[i] - 'a' + 'A');
}

// The leading decimal digits of the revision's characters.
int revisionNumber (const char* digits)
{
    int value = 0;
    for (size_t i = 0; i < kRevisionDigits && digits[i] >= '0' && digits[i] <= '9'; ++i)
        value = value * 10 + (digits[i] - '0');
    return value;
}

bool nodeIsPresent (DEVINST node)
{
    ULONG status = 0;
    ULONG problem = 0;
    return CM_Get_DevNode_Status (&status, &problem, node, 0) == CR_SUCCESS;
}

// Looks at each text of the hardware-ID list in `ids` (its `size` bytes).
void scanHardwareIds (char* ids, size_t size, const std::string& prefix, DEVINST node, int* values, int count,
                      int& filled)
{
    size_t at = 0;
    while (at < size && ids[at] != 0)
    {
        char* text = ids + at;
        const size_t length = strnlen (text, size - at);
        toUpper (text, length);
        if (length == prefix.size() + kRevisionDigits && std::memcmp (text, prefix.data(), prefix.size()) == 0
            && nodeIsPresent (node) && filled < count)
            values[filled++] = revisionNumber (text + prefix.size());
        at += length + 1;
    }
}

int findRevisions (const std::string& prefix, int* values, int count)
{
    HDEVINFO set = SetupDiGetClassDevsA (nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE)
        return -1;
    std::vector<unsigned char> buffer;
    int filled = 0;
    for (DWORD index = 0;; ++index)
    {
        SP_DEVINFO_DATA node {};
        node.cbSize = sizeof (node);
        if (! SetupDiEnumDeviceInfo (set, index, &node))
            break;
        DWORD dataType = 0;
        DWORD required = 0;
        bool read = false;
        bool walkEnds = false;
        for (;;)
        {
            if (SetupDiGetDeviceRegistryPropertyA (set, &node, SPDRP_HARDWAREID, &dataType, buffer.data(),
                                                   DWORD (buffer.size()), &required))
            {
                read = true;
                break;
            }
            // Grow only when the system asks for more; anything else skips the node.
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || required <= buffer.size())
                break;
            try
            {
                buffer.assign (required, 0);
            }
            catch (const std::bad_alloc&)
            {
                walkEnds = true;
                break;
            }
        }
        if (walkEnds)
            break;
        const size_t size = required == 0 ? buffer.size() : std::min<size_t> (required, buffer.size());
        if (read && dataType == REG_MULTI_SZ && size >= 1 && buffer[0] != 0)
            scanHardwareIds (reinterpret_cast<char*> (buffer.data()), size, prefix, node.DevInst, values, count,
                             filled);
    }
    SetupDiDestroyDeviceInfoList (set);
    return 1;
}
} // namespace

const DeviceType* findDeviceType (int type)
{
    for (const auto& row : kDeviceTypes)
        if (row.type == type)
            return &row;
    return nullptr;
}

std::string hardwareIdPrefix (const DeviceType& row)
{
    char text[48];
    std::snprintf (text, sizeof text, "USB\\VID_%04X&PID_%04X&REV_", unsigned (row.vendorId), unsigned (row.productId));
    return text;
}

std::string productIdText (int type)
{
    const DeviceType* row = findDeviceType (type);
    if (row == nullptr)
        return {};
    char text[16] = {};
    std::snprintf (text, sizeof text, "PID_%04X", unsigned (row->productId));
    return text;
}
} // namespace hidbridge

using namespace hidbridge;

HIDBRIDGE_API int HID_GetFirmwareVersion (int deviceType, int* values, int count)
{
    if (values == nullptr || count < 0)
        count = 0;
    for (int i = 0; i < count; ++i)
        values[i] = 0;
    const DeviceType* row = findDeviceType (deviceType);
    if (row == nullptr)
        return deviceType;
    try
    {
        return findRevisions (hardwareIdPrefix (*row), values, count);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
}
