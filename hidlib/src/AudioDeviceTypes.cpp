#include "AudioDeviceTypes.h"

#include "DeviceTypes.h"

#include <cstdio>

namespace hidbridge
{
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
