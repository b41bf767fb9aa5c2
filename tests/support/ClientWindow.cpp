#include "ClientWindow.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace
{
// The procedure finds its window's object here: a window is registered once
// it exists, before any message is posted to it.
std::mutex windowsLock;
std::map<HWND, ClientWindow*> windows;

ClientWindow* objectOf (HWND window)
{
    std::lock_guard<std::mutex> guard (windowsLock);
    const auto it = windows.find (window);
    return it == windows.end() ? nullptr : it->second;
}
} // namespace

ClientWindow::ClientWindow (const char* name, Watcher watch) : className (name), watcher (std::move (watch))
{
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA (nullptr);
    windowClass.lpszClassName = className;
    registeredClass = RegisterClassA (&windowClass);
    window = CreateWindowExA (0, className, className, WS_OVERLAPPEDWINDOW | WS_DISABLED, 0, 0, 10, 10, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
    if (window != nullptr)
    {
        std::lock_guard<std::mutex> guard (windowsLock);
        windows[window] = this;
    }
}

ClientWindow::~ClientWindow()
{
    if (registration != nullptr)
        UnregisterDeviceNotification (registration);
    if (window != nullptr)
    {
        DestroyWindow (window);
        std::lock_guard<std::mutex> guard (windowsLock);
        windows.erase (window);
    }
    UnregisterClassA (className, GetModuleHandleA (nullptr));
}

bool ClientWindow::hearDeviceInterfaces (const GUID* interfaceClass)
{
    DEV_BROADCAST_DEVICEINTERFACE_A filter {};
    filter.dbcc_size = sizeof (filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    DWORD flags = DEVICE_NOTIFY_WINDOW_HANDLE;
    if (interfaceClass != nullptr)
        filter.dbcc_classguid = *interfaceClass;
    else
        flags |= DEVICE_NOTIFY_ALL_INTERFACE_CLASSES;
    registration = RegisterDeviceNotificationA (window, &filter, flags);
    return registration != nullptr;
}

std::vector<PostedMessage> ClientWindow::take()
{
    drainMessages();
    auto taken = messages;
    messages.clear();
    return taken;
}

int ClientWindow::countOf (UINT message, WPARAM hidNumber) const
{
    return int (std::count (messages.begin(), messages.end(), PostedMessage { message, hidNumber }));
}

LRESULT CALLBACK ClientWindow::procedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (ClientWindow* object = objectOf (window))
        object->hear (message, wParam, lParam);
    return DefWindowProcA (window, message, wParam, lParam);
}

void ClientWindow::hear (UINT message, WPARAM wParam, LPARAM lParam)
{
    if (watcher)
        watcher (message, wParam, lParam);
    if (message == WM_DEVICECHANGE)
        ++broadcasts;
    else
        messages.push_back ({ message, wParam });
}

void drainMessages()
{
    MSG message {};
    while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA (&message);
}

bool pumpUntil (const std::function<bool()>& done, std::chrono::milliseconds limit, std::chrono::milliseconds pause)
{
    const auto guard = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        drainMessages();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > guard)
            return false;
        if (pause.count() > 0)
            std::this_thread::sleep_for (pause);
        else
            std::this_thread::yield();
    }
}
