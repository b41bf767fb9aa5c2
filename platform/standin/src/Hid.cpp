// HID.DLL of the stand-in: what the class driver tells about an open HID
// interface, answered by the device source's file behind the handle.
#include "HandleTable.h"

#include "seam/DeviceSource.h"
#include "seam/HidInterfaceFile.h"

#include <algorithm>
#include <memory>
#include <vector>

// The driver's description of a device's top-level collection.
struct StandinPreparsedData
{
    seam::HidDescription description;
};

namespace
{
std::shared_ptr<seam::HidInterfaceFile> hidFileBehind (HANDLE handle)
{
    return standin::HandleTable::instance().get<seam::HidInterfaceFile> (handle);
}
} // namespace

STANDIN_API void WINAPI HidD_GetHidGuid (LPGUID hidGuid)
{
    if (hidGuid != nullptr)
        *hidGuid = seam::kHidInterfaceClass;
}

STANDIN_API BOOLEAN WINAPI HidD_GetPreparsedData (HANDLE handle, PHIDP_PREPARSED_DATA* preparsedData)
{
    auto file = hidFileBehind (handle);
    if (! file || preparsedData == nullptr)
    {
        SetLastError (ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto data = std::make_unique<StandinPreparsedData>();
    if (const DWORD error = file->describe (data->description); error != ERROR_SUCCESS)
    {
        SetLastError (error);
        return FALSE;
    }
    *preparsedData = data.release();
    return TRUE;
}

STANDIN_API BOOLEAN WINAPI HidD_FreePreparsedData (PHIDP_PREPARSED_DATA preparsedData)
{
    if (preparsedData == nullptr)
        return FALSE;
    delete preparsedData;
    return TRUE;
}

STANDIN_API BOOLEAN WINAPI HidD_GetAttributes (HANDLE handle, PHIDD_ATTRIBUTES attributes)
{
    auto file = hidFileBehind (handle);
    if (! file || attributes == nullptr)
    {
        SetLastError (ERROR_INVALID_HANDLE);
        return FALSE;
    }
    HIDD_ATTRIBUTES answered {};
    if (const DWORD error = file->attributes (answered); error != ERROR_SUCCESS)
    {
        SetLastError (error);
        return FALSE;
    }
    *attributes = answered;
    attributes->Size = sizeof (HIDD_ATTRIBUTES);
    return TRUE;
}

STANDIN_API NTSTATUS WINAPI HidP_GetCaps (PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities)
{
    if (preparsedData == nullptr || capabilities == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *capabilities = preparsedData->description.caps;
    return HIDP_STATUS_SUCCESS;
}

STANDIN_API NTSTATUS WINAPI HidP_GetValueCaps (HIDP_REPORT_TYPE reportType, PHIDP_VALUE_CAPS valueCaps,
                                               PUSHORT valueCapsLength, PHIDP_PREPARSED_DATA preparsedData)
{
    if (preparsedData == nullptr || valueCapsLength == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (reportType != HidP_Input && reportType != HidP_Output && reportType != HidP_Feature)
        return HIDP_STATUS_INVALID_REPORT_TYPE;
    static const std::vector<HIDP_VALUE_CAPS> none;
    const auto& values = reportType == HidP_Input ? preparsedData->description.inputValues : none;
    const size_t room = valueCaps == nullptr ? 0 : *valueCapsLength;
    const size_t copied = std::min (room, values.size());
    std::copy (values.begin(), values.begin() + static_cast<std::ptrdiff_t> (copied), valueCaps);
    *valueCapsLength = static_cast<USHORT> (copied);
    return copied < values.size() ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}
