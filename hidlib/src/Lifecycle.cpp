// HID_Initialize, HID_Finalize, HID_SetCallback and the hidden notification
// window on which the system's device-change broadcasts arrive.
#include "DeviceTable.h"
#include "Lifecycle.h"
#include "ModulePin.h"
#include "Readers.h"

#include "hidbridge.h"

#include <initializer_list>
#include <utility>

namespace hidbridge
{
namespace
{
constexpr const char* kInstanceMutexName = "Global\\ZOVAREVA";
constexpr const char* kHidModuleName = "HID.DLL";
constexpr const char* kWindowClassName = "HIDCOM";
constexpr const char* kWindowTitle = "HIDComunication";

void postToClient (const std::atomic<UINT>& message, int n)
{
    auto& state = library();
    const HWND window = state.clientWindow.load();
    if (const UINT number = message.load(); window != nullptr && number != 0)
        PostMessageA (window, number, WPARAM (n), 0);
}

// Refreshes the table and tells the caller which HID numbers gained or lost
// a device since the last pass.
void notifyChanges()
{
    auto& state = library();
    std::lock_guard<std::mutex> guard (state.tableLock);
    refreshDevices (state);
    for (int n = 0; n < kHidNumbers; ++n)
    {
        const int type = state.deviceTypes[n].load();
        const int previous = state.previousTypes[n];
        const bool restarted = std::exchange (state.readerRestarted[n], false);
        if (type != kTypeNone && previous == kTypeNone)
            postToClient (state.arrivalMessage, n);
        else if (type == kTypeNone && previous != kTypeNone)
            postToClient (state.removalMessage, n);
        else if (type != kTypeNone && restarted)
        {
            // The caller still holds what it read of the controller that was
            // here; removal then arrival make it read the new one.
            postToClient (state.removalMessage, n);
            postToClient (state.arrivalMessage, n);
        }
        state.previousTypes[n] = type;
    }
}

bool isDeviceInterfaceHeader (LPARAM lParam)
{
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*> (lParam);
    return header != nullptr && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE;
}

GUID hidInterfaceClass()
{
    GUID hidGuid {};
    HidD_GetHidGuid (&hidGuid);
    return hidGuid;
}

// The arrival of a USB device's interface or of a HID interface.
bool isWatchedInterface (LPARAM lParam)
{
    if (! isDeviceInterfaceHeader (lParam))
        return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*> (lParam);
    return header->dbcc_size >= sizeof (DEV_BROADCAST_DEVICEINTERFACE_A)
           && (header->dbcc_classguid == GUID_DEVINTERFACE_USB_DEVICE || header->dbcc_classguid == hidInterfaceClass());
}

void onDeviceChange (WPARAM event, LPARAM lParam)
{
    switch (event)
    {
        case DBT_DEVNODES_CHANGED:
            notifyChanges();
            break;
        case DBT_DEVICEARRIVAL:
            // Windows tells a USB device's arrival, its HID interface's and the
            // node changes in no set order: the HID interface may be made after
            // all the others, and only its own arrival comes after it.
            if (isWatchedInterface (lParam))
                notifyChanges();
            break;
        case DBT_DEVICEQUERYREMOVE:
        case DBT_DEVICEREMOVEPENDING:
        case DBT_DEVICEREMOVECOMPLETE:
            if (isDeviceInterfaceHeader (lParam))
                notifyChanges();
            break;
        default:
            break;
    }
}

LRESULT CALLBACK notifyWindowProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE)
        onDeviceChange (wParam, lParam);
    return DefWindowProcA (window, message, wParam, lParam);
}

void createNotifyWindow (LibraryState& state)
{
    WNDCLASSA windowClass {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = notifyWindowProcedure;
    windowClass.hInstance = state.clientInstance;
    windowClass.hCursor = LoadCursorA (nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH> (GetStockObject (BLACK_BRUSH));
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassA (&windowClass);

    // A table that outlived an earlier working time starts again from nothing.
    stopLocked (state);
    for (int n = 0; n < kHidNumbers; ++n)
    {
        state.deviceTypes[n].store (kTypeNone);
        state.previousTypes[n] = kTypeNone; // nothing reported yet in this working time
    }
    refreshDevices (state);

    state.notifyWindow = CreateWindowExA (0, kWindowClassName, kWindowTitle, WS_OVERLAPPEDWINDOW | WS_DISABLED, 0, 0, 10,
                                          10, nullptr, nullptr, state.clientInstance, nullptr);
    ShowWindow (state.notifyWindow, SW_HIDE);

    DEV_BROADCAST_DEVICEINTERFACE_A filter {};
    filter.dbcc_size = sizeof (filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    state.notifyHandle = RegisterDeviceNotificationA (state.notifyWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    filter.dbcc_classguid = hidInterfaceClass();
    state.hidNotifyHandle = RegisterDeviceNotificationA (state.notifyWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}
} // namespace

void finaliseLocked (LibraryState& state)
{
    stopLocked (state);
    if (state.windowReady)
    {
        if (state.notifyWindow != nullptr)
            DestroyWindow (state.notifyWindow);
        state.notifyWindow = nullptr;
        for (HDEVNOTIFY* handle : { &state.notifyHandle, &state.hidNotifyHandle })
        {
            if (*handle != nullptr)
                UnregisterDeviceNotification (*handle);
            *handle = nullptr;
        }
        FreeLibrary (state.hidModule);
        state.hidModule = nullptr;
        state.windowReady = false;
    }
    UnregisterClassA (kWindowClassName, state.clientInstance);
    // Closed without being released: closing the last handle ends the
    // mutex, so the next HID_Initialize anywhere succeeds.
    if (state.instanceMutex != nullptr)
        CloseHandle (state.instanceMutex);
    state.instanceMutex = nullptr;
}

bool finaliseForUnload()
{
    auto& state = library();
    // Under the loader lock nothing may wait: a thread inside the library
    // now would be one the caller forgot, and it may need the loader lock
    // itself. Such a library is left as it is.
    std::unique_lock<std::mutex> guard (state.tableLock, std::try_to_lock);
    if (! guard.owns_lock())
        return false;
    // A pinned library is never unloaded; a detach that says otherwise
    // cannot be trusted.
    if (state.pinned)
        return false;
    // What a refused HID_Initialize may hold until HID_Finalize.
    if (state.instanceMutex != nullptr)
        CloseHandle (state.instanceMutex);
    state.instanceMutex = nullptr;
    return true;
}
} // namespace hidbridge

using namespace hidbridge;

HIDBRIDGE_API int HID_Initialize (HINSTANCE instance)
{
    auto& state = library();
    std::lock_guard<std::mutex> guard (state.tableLock);
    // One initialised library per machine: whoever holds the mutex has it.
    if (HANDLE existing = OpenMutexA (MUTEX_ALL_ACCESS, FALSE, kInstanceMutexName); existing != nullptr)
    {
        CloseHandle (existing);
        return 0;
    }
    if (state.instanceMutex != nullptr)
        return 0; // a failed attempt still holds its handle until HID_Finalize
    state.instanceMutex = CreateMutexA (nullptr, TRUE, kInstanceMutexName);
    const DWORD wait = state.instanceMutex != nullptr ? WaitForSingleObject (state.instanceMutex, 0) : WAIT_FAILED;
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED)
        return 0;

    // From here on the library has a window and threads that run its code:
    // it stays loaded until the process ends, so that FreeLibrary, on any
    // thread, never leaves them pointing at unmapped code and its detach
    // never has to tear them down under the loader lock.
    // From the system folder only: a file of the same name beside the
    // program (a downloads folder holds anything) must never be the one.
    if (pinLibraryForGood (state))
        state.hidModule = LoadLibraryExA (kHidModuleName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (state.hidModule == nullptr)
    {
        CloseHandle (state.instanceMutex);
        state.instanceMutex = nullptr;
        return 0;
    }

    state.clientWindow.store (nullptr);
    state.inputMessage.store (0);
    state.arrivalMessage.store (0);
    state.removalMessage.store (0);
    state.clientInstance = instance;

    if (! state.windowReady)
    {
        state.windowReady = true;
        createNotifyWindow (state);
    }
    return 1;
}

HIDBRIDGE_API void HID_Finalize()
{
    auto& state = library();
    std::lock_guard<std::mutex> guard (state.tableLock);
    finaliseLocked (state);
}

HIDBRIDGE_API void HID_SetCallback (HWND window, UINT inputMessage, UINT arrivalMessage, UINT removalMessage)
{
    auto& state = library();
    state.clientWindow.store (window);
    state.inputMessage.store (inputMessage);
    state.arrivalMessage.store (arrivalMessage);
    state.removalMessage.store (removalMessage);
}
