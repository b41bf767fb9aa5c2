// One opened HID interface and the input values it carries.
#pragma once

#include "Limits.h"

#include "win32.h"

#include <string>
#include <vector>

namespace hidbridge
{
struct ValueRecord
{
    unsigned char data[kReportBufferBytes] {}; // the value's bytes as last delivered
    uint16_t byteLength = 0;                   // the value's size, at most kReportBufferBytes
};

struct DeviceEntry
{
    DeviceEntry() = default;
    DeviceEntry (const DeviceEntry&) = delete;
    DeviceEntry& operator= (const DeviceEntry&) = delete;
    ~DeviceEntry();

    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool present = false;
    GUID audioGuid1 {};
    GUID audioGuid2 {};
    int32_t audioRepeat = 0;
    char audioName1[1024] {};
    char audioName2[1024] {};
    PHIDP_PREPARSED_DATA preparsedData = nullptr;
    HIDP_CAPS capabilities {};
    HIDD_ATTRIBUTES attributes {};
    std::vector<unsigned char> inputReport; // kReportBufferBytes, the target of input reads
    std::vector<ValueRecord> inputValues;
    int inputValueCount = 0;
    std::vector<unsigned char> outputReport; // OutputReportByteLength: report ID, then data
};

struct OpenMode
{
    bool read = false;
    bool write = false;
    bool overlapped = false;
    bool exclusive = false;
};

// Opens the interface at `path` into `entry`, which must be closed. On
// failure the entry is left closed.
bool openDeviceEntry (const std::string& path, OpenMode mode, DeviceEntry& entry);

// Releases everything the entry holds.
void closeDeviceEntry (DeviceEntry& entry);
} // namespace hidbridge
