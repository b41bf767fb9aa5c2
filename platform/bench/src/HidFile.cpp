// Open HID interfaces of the bench: overlapped reads of input reports,
// writes of output reports (overlapped or not), and the driver's description.
#include "UsbMachine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace bench::detail
{
namespace
{
// The top-level collection of every bench device: usage 1 of the first vendor-defined page.
constexpr USAGE kVendorUsagePage = 0xFF00;
constexpr USAGE kVendorUsage = 0x0001;
} // namespace

HidFile::HidFile (std::shared_ptr<UsbDevice> target, DWORD accessMode, DWORD shareMode, bool overlappedMode)
    : device (std::move (target)), access (accessMode), share (shareMode), overlapped (overlappedMode),
      input (device->profile.inputReportLength)
{
}

HidFile::~HidFile()
{
    auto& machine = UsbMachine::instance();
    std::lock_guard<std::mutex> guard (machine.lock);
    // Windows would still complete these into memory their owner may have freed.
    machine.abandonedReadCount += input.pendingReads();
    machine.abandonedWriteCount += pendingWrites.size();
    auto& files = device->files;
    files.erase (std::remove (files.begin(), files.end(), this), files.end());
}

BOOL HidFile::read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED record)
{
    if (! reads())
    {
        SetLastError (ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The device's leaving hangs the queue up, under the machine's lock.
    return input.read (buffer, length, bytesRead, record, overlapped);
}

BOOL HidFile::write (LPCVOID buffer, DWORD length, LPDWORD bytesWritten, LPOVERLAPPED record)
{
    if ((access & GENERIC_WRITE) == 0)
    {
        SetLastError (ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    auto& machine = UsbMachine::instance();
    const auto* bytes = static_cast<const unsigned char*> (buffer);
    {
        std::lock_guard<std::mutex> guard (machine.lock);
        if (! device->present)
        {
            SetLastError (ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        }
        // The class driver takes exactly one whole output report.
        if (bytes == nullptr || length == 0 || length != device->profile.outputReportLength)
        {
            SetLastError (ERROR_INVALID_USER_BUFFER);
            return FALSE;
        }
        // As for reads: an overlapped handle's write needs its record.
        if (overlapped && record == nullptr)
        {
            SetLastError (ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    bool taken = false;
    {
        std::lock_guard<std::recursive_mutex> modelGuard (device->modelLock);
        taken = device->model->takesReport (bytes, length);
        if (taken)
        {
            {
                std::lock_guard<std::mutex> guard (machine.lock);
                device->received.emplace_back (bytes, bytes + length);
            }
            DeviceSink sink (device);
            device->model->onOutputReport (bytes, length, sink);
        }
    }
    // Outside the model's lock: its unplugging must be able to end the wait.
    if (! taken)
        return holdUntaken (record);
    if (bytesWritten != nullptr)
        *bytesWritten = length;
    if (record != nullptr)
        seam::completeOverlapped (*record, kStatusSuccess, length);
    return TRUE;
}

BOOL HidFile::holdUntaken (LPOVERLAPPED record)
{
    auto& machine = UsbMachine::instance();
    std::unique_lock<std::mutex> guard (machine.lock);
    if (overlapped && device->present)
    {
        seam::startOverlapped (*record);
        pendingWrites.push_back ({ record, GetCurrentThreadId() });
        SetLastError (ERROR_IO_PENDING);
        return FALSE;
    }
    // A synchronous write has nobody to cancel it; only the device's leaving ends it.
    machine.deviceLeft.wait (guard, [&] { return ! device->present; });
    SetLastError (ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
}

BOOL HidFile::cancel()
{
    input.cancel();
    auto& machine = UsbMachine::instance();
    std::lock_guard<std::mutex> guard (machine.lock);
    const DWORD self = GetCurrentThreadId();
    for (auto it = pendingWrites.begin(); it != pendingWrites.end();)
    {
        if (it->thread != self)
        {
            ++it;
            continue;
        }
        seam::completeOverlapped (*it->overlapped, kStatusCancelled, 0);
        it = pendingWrites.erase (it);
    }
    return TRUE;
}

DWORD HidFile::describe (seam::HidDescription& description)
{
    {
        std::lock_guard<std::mutex> guard (UsbMachine::instance().lock);
        if (! device->present)
            return ERROR_DEVICE_NOT_CONNECTED;
    }
    const auto& profile = device->profile;
    if (profile.refusesPreparsedData)
        return ERROR_GEN_FAILURE;
    description = {};
    auto& caps = description.caps;
    caps.Usage = kVendorUsage;
    caps.UsagePage = kVendorUsagePage;
    caps.InputReportByteLength = profile.inputReportLength;
    caps.OutputReportByteLength = profile.outputReportLength;
    caps.NumberLinkCollectionNodes = 1;
    caps.NumberInputValueCaps = static_cast<USHORT> (profile.inputValues.size());
    caps.NumberInputDataIndices = static_cast<USHORT> (profile.inputValues.size());
    for (const auto& value : profile.inputValues)
    {
        HIDP_VALUE_CAPS valueCaps {};
        valueCaps.UsagePage = kVendorUsagePage;
        valueCaps.ReportID = 0;
        valueCaps.BitSize = value.bitSize;
        valueCaps.ReportCount = value.reportCount;
        valueCaps.IsAbsolute = 1;
        valueCaps.LogicalMax = 255;
        valueCaps.Usage = kVendorUsage;
        description.inputValues.push_back (valueCaps);
    }
    return ERROR_SUCCESS;
}

DWORD HidFile::attributes (HIDD_ATTRIBUTES& attributes)
{
    {
        // The class driver fails every request on a handle of a removed collection.
        std::lock_guard<std::mutex> guard (UsbMachine::instance().lock);
        if (! device->present)
            return ERROR_DEVICE_NOT_CONNECTED;
    }
    attributes.VendorID = device->profile.vendorId;
    attributes.ProductID = device->profile.productId;
    // The release number, four hexadecimal digits as in the hardware ID.
    attributes.VersionNumber = static_cast<USHORT> (std::strtoul (device->revision.c_str(), nullptr, 16));
    return ERROR_SUCCESS;
}
} // namespace bench::detail
