// RegisterDeviceNotificationA and the broadcasts that reach registered
// windows when a device source's devices come and go.
#include "LoaderLock.h"
#include "HandleTable.h"
#include "WindowSystem.h"

#include "seam/DeviceBroadcasts.h"
#include "seam/DeviceSource.h"

#include "standin/devicenotify.h"
#include "standin/kernel.h"
#include "standin/setupapi.h"
#include "standin/windowing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

namespace standin
{
namespace
{
class Registration final : public KernelObject
{
public:
    Registration (HWND recipient, GUID wanted, bool every) : window (recipient), interfaceClass (wanted), allClasses (every) {}
    const HWND window;
    const GUID interfaceClass;
    const bool allClasses;
};

std::mutex registrationsLock;
std::vector<std::shared_ptr<Registration>>& registrations()
{
    static auto* list = new std::vector<std::shared_ptr<Registration>>();
    return *list;
}

// How a broadcast reaches each window: queued without waiting, or answered
// before the next window is sent to.
enum class Delivery
{
    queued,
    answered
};

// How long an answered broadcast waits for a window that is responding.
constexpr DWORD kBroadcastAnswerMilliseconds = 5000;

void deliver (Delivery delivery, HWND window, WPARAM event, const std::vector<unsigned char>& header)
{
    if (delivery == Delivery::answered)
        sendWithPayload (window, WM_DEVICECHANGE, event, header, kBroadcastAnswerMilliseconds);
    else
        notifyWithPayload (window, WM_DEVICECHANGE, event, header);
}

// WM_DEVICECHANGE with `event` and a DEV_BROADCAST_DEVICEINTERFACE_A header
// for `interfaceClass` and `path`, sent to every window registered for that
// class (or for all classes); the header lives for each call only.
void broadcastDeviceInterface (WPARAM event, const GUID& interfaceClass, const std::string& path,
                               Delivery delivery = Delivery::queued)
{
    std::vector<unsigned char> header (offsetof (DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + path.size() + 1, 0);
    DEV_BROADCAST_DEVICEINTERFACE_A fixed {};
    fixed.dbcc_size = static_cast<DWORD> (header.size());
    fixed.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    fixed.dbcc_classguid = interfaceClass;
    std::memcpy (header.data(), &fixed, offsetof (DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name));
    std::memcpy (header.data() + offsetof (DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name), path.c_str(), path.size() + 1);
    // Each recipient's copy keeps the header's alignment: a vector's storage
    // is suitably aligned for any fundamental type.

    std::vector<HWND> recipients;
    {
        std::lock_guard<std::mutex> guard (registrationsLock);
        for (const auto& registration : registrations())
            if (registration->allClasses || registration->interfaceClass == interfaceClass)
                recipients.push_back (registration->window);
    }
    for (HWND window : recipients)
        deliver (delivery, window, event, header);
}

// WM_DEVICECHANGE with DBT_DEVNODES_CHANGED and no header, sent to every window.
void broadcastDevNodesChanged (Delivery delivery = Delivery::queued)
{
    for (HWND window : allWindows())
        deliver (delivery, window, DBT_DEVNODES_CHANGED, {});
}
} // namespace
} // namespace standin

// What Windows broadcasts when a USB device arrives: node changes, then its
// USB device interface.
void seam::announceUsbArrival (const std::string& usbInterfacePath)
{
    standin::broadcastDevNodesChanged();
    standin::broadcastDeviceInterface (DBT_DEVICEARRIVAL, GUID_DEVINTERFACE_USB_DEVICE, usbInterfacePath);
}

// And once the HID class driver has made the device's HID interface: the new
// node, then the interface.
void seam::announceHidArrival (const std::string& hidInterfacePath)
{
    standin::broadcastDevNodesChanged();
    standin::broadcastDeviceInterface (DBT_DEVICEARRIVAL, kHidInterfaceClass, hidInterfacePath);
}

void seam::announceArrival (const std::string& usbInterfacePath, const std::string& hidInterfacePath)
{
    announceUsbArrival (usbInterfacePath);
    announceHidArrival (hidInterfacePath);
}

// And when it leaves: the HID interface's removal first, then the node changes.
void seam::announceRemoval (const std::string& hidInterfacePath, const std::string& usbInterfacePath)
{
    standin::broadcastDeviceInterface (DBT_DEVICEREMOVECOMPLETE, kHidInterfaceClass, hidInterfacePath);
    standin::broadcastDeviceInterface (DBT_DEVICEREMOVECOMPLETE, GUID_DEVINTERFACE_USB_DEVICE, usbInterfacePath);
    standin::broadcastDevNodesChanged();
    standin::broadcastDevNodesChanged();
}

void seam::announceNodesChangedAnswered()
{
    standin::broadcastDevNodesChanged (standin::Delivery::answered);
}

void seam::announceUsbInterfaceArrivalAnswered (const std::string& usbInterfacePath)
{
    standin::broadcastDeviceInterface (DBT_DEVICEARRIVAL, GUID_DEVINTERFACE_USB_DEVICE, usbInterfacePath,
                                       standin::Delivery::answered);
}

void seam::announceHidInterfaceArrivalAnswered (const std::string& hidInterfacePath)
{
    standin::broadcastDeviceInterface (DBT_DEVICEARRIVAL, kHidInterfaceClass, hidInterfacePath,
                                       standin::Delivery::answered);
}

using namespace standin;

STANDIN_API HDEVNOTIFY WINAPI RegisterDeviceNotificationA (HANDLE recipient, LPVOID filter, DWORD flags)
{
    forbiddenUnderLoaderLock (__func__);
    auto* header = static_cast<const DEV_BROADCAST_HDR*> (filter);
    if ((flags & 0x3u) != DEVICE_NOTIFY_WINDOW_HANDLE || header == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND window = static_cast<HWND> (recipient);
    if (! IsWindow (window))
    {
        SetLastError (ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE
        || header->dbch_size < sizeof (DEV_BROADCAST_DEVICEINTERFACE_A))
    {
        SetLastError (ERROR_INVALID_DATA);
        return nullptr;
    }
    const auto* deviceInterface = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*> (filter);
    auto registration = std::make_shared<Registration> (window, deviceInterface->dbcc_classguid,
                                                        (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0);
    {
        std::lock_guard<std::mutex> guard (registrationsLock);
        registrations().push_back (registration);
    }
    return HandleTable::instance().add (std::move (registration));
}

STANDIN_API BOOL WINAPI UnregisterDeviceNotification (HDEVNOTIFY handle)
{
    forbiddenUnderLoaderLock (__func__);
    auto registration = HandleTable::instance().get<Registration> (handle);
    if (! registration)
    {
        SetLastError (ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard (registrationsLock);
        auto& list = registrations();
        list.erase (std::remove (list.begin(), list.end(), registration), list.end());
    }
    HandleTable::instance().close (handle);
    return TRUE;
}
