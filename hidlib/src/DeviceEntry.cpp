#include "DeviceEntry.h"

#include <algorithm>
#include <new>

namespace hidbridge
{
namespace
{
HANDLE openPath (const std::string& path, OpenMode mode, DWORD flags)
{
    DWORD access = 0;
    if (mode.read)
        access |= GENERIC_READ;
    if (mode.write)
        access |= GENERIC_WRITE;
    const DWORD share = mode.exclusive ? 0 : (FILE_SHARE_READ | FILE_SHARE_WRITE);
    return CreateFileA (path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

uint16_t byteLengthOf (const HIDP_VALUE_CAPS& caps)
{
    const unsigned bits = unsigned (caps.BitSize) * unsigned (caps.ReportCount);
    const unsigned bytes = bits / 8 + (bits % 8 != 0 ? 1 : 0);
    // A value cannot hold more than its record's data.
    return static_cast<uint16_t> (std::min<unsigned> (bytes, kReportBufferBytes));
}

bool prepareBuffers (DeviceEntry& entry)
{
    try
    {
        entry.inputReport.assign (kReportBufferBytes, 0);
        const USHORT declared = entry.capabilities.NumberInputValueCaps;
        if (declared > 0)
        {
            std::vector<HIDP_VALUE_CAPS> caps (declared);
            USHORT length = declared;
            HidP_GetValueCaps (HidP_Input, caps.data(), &length, entry.preparsedData);
            // Only the first value is ever delivered; records past the table's room are not kept.
            const int kept = std::min<int> (std::min (length, declared), kMaxInputValues);
            entry.inputValues.assign (static_cast<size_t> (kept), ValueRecord {});
            for (int i = 0; i < kept; ++i)
                entry.inputValues[size_t (i)].byteLength = byteLengthOf (caps[size_t (i)]);
            entry.inputValueCount = kept;
        }
        entry.outputReport.assign (entry.capabilities.OutputReportByteLength, 0);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
} // namespace

DeviceEntry::~DeviceEntry() { closeDeviceEntry (*this); }

bool openDeviceEntry (const std::string& path, OpenMode mode, DeviceEntry& entry)
{
    try
    {
        entry.path = path;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    entry.present = true;

    entry.handle = openPath (path, mode, 0);
    if (entry.handle == INVALID_HANDLE_VALUE)
    {
        closeDeviceEntry (entry);
        return false;
    }
    if (! HidD_GetPreparsedData (entry.handle, &entry.preparsedData))
    {
        entry.preparsedData = nullptr;
        closeDeviceEntry (entry);
        return false;
    }
    entry.attributes.Size = sizeof (entry.attributes);
    if (! HidD_GetAttributes (entry.handle, &entry.attributes)
        || HidP_GetCaps (entry.preparsedData, &entry.capabilities) != HIDP_STATUS_SUCCESS)
    {
        closeDeviceEntry (entry);
        return false;
    }
    // Reads go into the fixed input report buffer; a longer report does not fit it.
    if (mode.read && entry.capabilities.InputReportByteLength > kReportBufferBytes)
    {
        closeDeviceEntry (entry);
        return false;
    }
    if (! prepareBuffers (entry))
    {
        closeDeviceEntry (entry);
        return false;
    }
    if (mode.overlapped)
    {
        CloseHandle (entry.handle);
        entry.handle = openPath (path, mode, FILE_FLAG_OVERLAPPED);
        if (entry.handle == INVALID_HANDLE_VALUE)
        {
            closeDeviceEntry (entry);
            return false;
        }
    }
    return true;
}

void closeDeviceEntry (DeviceEntry& entry)
{
    // The handle goes first: nothing may complete into the buffers after they are freed.
    if (entry.handle != INVALID_HANDLE_VALUE)
        CloseHandle (entry.handle);
    entry.handle = INVALID_HANDLE_VALUE;
    if (entry.preparsedData != nullptr)
        HidD_FreePreparsedData (entry.preparsedData);
    entry.preparsedData = nullptr;
    entry.path.clear();
    entry.path.shrink_to_fit();
    entry.present = false;
    entry.inputReport = {};
    entry.inputValues = {};
    entry.inputValueCount = 0;
    entry.outputReport = {};
    entry.capabilities = {};
    entry.attributes = {};
}
} // namespace hidbridge
