#include "UsbMachine.h"

#include "seam/DeviceSource.h"
#include "seam/InterfaceClassText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace bench::detail
{
namespace
{
std::string formatRevision (const DeviceProfile& profile)
{
    if (! profile.revisionText.empty())
        return profile.revisionText;
    char text[16];
    std::snprintf (text, sizeof text, "%04d", std::clamp (profile.revision, 0, 9999));
    return text;
}

// Instance IDs as Windows derives them from the port a device sits in.
uint32_t portSerial (int port)
{
    return 0x2a1b3c4du ^ (static_cast<uint32_t> (port) * 2654435761u);
}

std::string hidPathFor (int port, uint16_t vendorId, uint16_t productId)
{
    char text[96];
    std::snprintf (text, sizeof text, "\\\\?\\hid#vid_%04x&pid_%04x#7&%08x&0&0000#", vendorId, productId,
                   portSerial (port));
    return text + seam::interfaceClassText (seam::kHidInterfaceClass);
}

std::string usbPathFor (int port, uint16_t vendorId, uint16_t productId)
{
    char text[96];
    std::snprintf (text, sizeof text, "\\\\?\\usb#vid_%04x&pid_%04x#5&%08x&0&%d#", vendorId, productId,
                   portSerial (port) >> 4, port);
    return text + seam::interfaceClassText (GUID_DEVINTERFACE_USB_DEVICE);
}

std::shared_ptr<DeviceModel> modelFor (const DeviceProfile& profile)
{
    return profile.model ? profile.model : std::make_shared<FixedAnswerModel> (defaultAnswer());
}
} // namespace

std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return std::tolower (c); });
    return text;
}

std::string interfacePathFor (int port, uint16_t vendorId, uint16_t productId)
{
    return hidPathFor (port, vendorId, productId);
}

UsbDevice::UsbDevice (int portNumber, DeviceProfile deviceProfile)
    : port (portNumber),
      profile (std::move (deviceProfile)),
      revision (formatRevision (profile)),
      path (hidPathFor (port, profile.vendorId, profile.productId)),
      usbPath (usbPathFor (port, profile.vendorId, profile.productId)),
      model (modelFor (profile))
{
}

UsbMachine& UsbMachine::instance()
{
    // Never destroyed: libraries that unload after the process's static
    // objects are gone may still close their handles.
    static auto* machine = new UsbMachine();
    return *machine;
}

std::shared_ptr<UsbDevice> UsbMachine::presentDeviceAt (const std::string& path) const
{
    const auto wanted = lowerCase (path);
    for (auto& [port, device] : plugged)
        if (device->hidInterfaceReady && lowerCase (device->path) == wanted)
            return device;
    return nullptr;
}

void UsbMachine::deliverLocked (UsbDevice& device, const unsigned char* report, size_t length)
{
    if (! device.present)
        return;
    const size_t reportLength = device.profile.inputReportLength;
    Report normalised (reportLength, 0);
    std::memcpy (normalised.data(), report, std::min (length, reportLength));
    for (HidFile* file : device.files)
    {
        if (file->reads())
            file->input.deliver (normalised);
    }
}

void UsbMachine::failPendingLocked (UsbDevice& device)
{
    for (HidFile* file : device.files)
    {
        file->input.hangUp();
        for (const PendingWrite& write : file->pendingWrites)
            seam::completeOverlapped (*write.overlapped, kStatusDeviceNotConnected, 0);
        file->pendingWrites.clear();
    }
    deviceLeft.notify_all();
}

void UsbMachine::deliver (const std::shared_ptr<UsbDevice>& device, const unsigned char* report, size_t length)
{
    std::lock_guard<std::mutex> guard (lock);
    deliverLocked (*device, report, length);
}

void UsbMachine::deliverAt (std::weak_ptr<UsbDevice> device, std::chrono::steady_clock::time_point due, Report report)
{
    {
        std::lock_guard<std::mutex> guard (timerLock);
        timers.push_back ({ due, timerSequence++, std::move (device), std::move (report) });
        if (! timerThread)
            timerThread = std::make_unique<std::thread> ([this] { runTimers(); });
    }
    timerChanged.notify_all();
}

void UsbMachine::clearTimers()
{
    std::lock_guard<std::mutex> guard (timerLock);
    timers.clear();
    timerChanged.notify_all();
}

void UsbMachine::runTimers()
{
    std::unique_lock<std::mutex> guard (timerLock);
    for (;;)
    {
        if (timers.empty())
        {
            timerChanged.wait (guard);
            continue;
        }
        auto next = std::min_element (timers.begin(), timers.end(), [] (const Timed& a, const Timed& b)
                                      { return a.due != b.due ? a.due < b.due : a.sequence < b.sequence; });
        // A copy: the wait reads the deadline again as it wakes, and another
        // thread's deliverAfter may move the timers meanwhile.
        const auto due = next->due;
        if (std::chrono::steady_clock::now() < due)
        {
            timerChanged.wait_until (guard, due);
            continue;
        }
        Timed firing = std::move (*next);
        timers.erase (next);
        guard.unlock();
        if (auto device = firing.device.lock())
            deliver (device, firing.report.data(), firing.report.size());
        guard.lock();
    }
}

void DeviceSink::deliver (const unsigned char* report, size_t length)
{
    UsbMachine::instance().deliver (device, report, length);
}

void DeviceSink::deliverAfter (std::chrono::milliseconds delay, Report report)
{
    deliverAt (std::chrono::steady_clock::now() + delay, std::move (report));
}

void DeviceSink::deliverAt (std::chrono::steady_clock::time_point due, Report report)
{
    UsbMachine::instance().deliverAt (device, due, std::move (report));
}
} // namespace bench::detail
