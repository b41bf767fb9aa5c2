// HID.DLL of the stand-in: what the class driver tells about an open HID
// interface, answered from the bench's device behind the handle.
#include "UsbMachine.h"

#include <algorithm>
#include <vector>

using bench::detail::HidFile;
using bench::detail::UsbMachine;

// The driver's description of a device's top-level collection.
struct StandinPreparsedData
{
    HIDP_CAPS caps {};
    std::vector<HIDP_VALUE_CAPS> inputValues;
};

STANDIN_API void WINAPI HidD_GetHidGuid (LPGUID hidGuid)
{
    if (hidGuid != nullptr)
        *hidGuid = bench::detail::kHidInterfaceClass;
}

STANDIN_API BOOLEAN WINAPI HidD_GetPreparsedData (HANDLE handle, PHIDP_PREPARSED_DATA* preparsedData)
{
    auto file = standin::HandleTable::instance().get<HidFile> (handle);
    if (! file || preparsedData == nullptr)
    {
        SetLastError (ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard (UsbMachine::instance().lock);
        if (! file->device->present)
        {
            SetLastError (ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        }
    }
    const auto& profile = file->device->profile;
    if (profile.refusesPreparsedData)
    {
        SetLastError (ERROR_GEN_FAILURE);
        return FALSE;
    }
    auto data = std::make_unique<StandinPreparsedData>();
    data->caps.Usage = 0x0001;
    data->caps.UsagePage = 0xFF00;
    data->caps.InputReportByteLength = profile.inputReportLength;
    data->caps.OutputReportByteLength = profile.outputReportLength;
    data->caps.NumberLinkCollectionNodes = 1;
    data->caps.NumberInputValueCaps = static_cast<USHORT> (profile.inputValues.size());
    data->caps.NumberInputDataIndices = static_cast<USHORT> (profile.inputValues.size());
    for (const auto& value : profile.inputValues)
    {
        HIDP_VALUE_CAPS caps {};
        caps.UsagePage = 0xFF00;
        caps.ReportID = 0;
        caps.BitSize = value.bitSize;
        caps.ReportCount = value.reportCount;
        caps.IsAbsolute = 1;
        caps.LogicalMax = 255;
        caps.Usage = 0x0001;
        data->inputValues.push_back (caps);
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
    auto file = standin::HandleTable::instance().get<HidFile> (handle);
    if (! file || attributes == nullptr)
    {
        SetLastError (ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const auto& device = *file->device;
    attributes->Size = sizeof (HIDD_ATTRIBUTES);
    attributes->VendorID = device.profile.vendorId;
    attributes->ProductID = device.profile.productId;
    // The release number, four hexadecimal digits as in the hardware ID.
    attributes->VersionNumber = static_cast<USHORT> (std::strtoul (device.revision.c_str(), nullptr, 16));
    return TRUE;
}

STANDIN_API NTSTATUS WINAPI HidP_GetCaps (PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities)
{
    if (preparsedData == nullptr || capabilities == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *capabilities = preparsedData->caps;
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
    const auto& values = reportType == HidP_Input ? preparsedData->inputValues : none;
    const size_t room = valueCaps == nullptr ? 0 : *valueCapsLength;
    const size_t copied = std::min (room, values.size());
    std::copy (values.begin(), values.begin() + static_cast<std::ptrdiff_t> (copied), valueCaps);
    *valueCapsLength = static_cast<USHORT> (copied);
    return copied < values.size() ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}
