// The library's one process-wide state.
#pragma once

#include "DeviceEntry.h"
#include "Limits.h"

#include "win32.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace hidbridge
{
struct ReaderSlot
{
    // The controller opened for reading; its first ValueRecord holds the last delivered data.
    std::unique_ptr<DeviceEntry> entry;
    std::atomic<int> stopRequested { 0 };
    // Set by the reader when it ends without being asked to: its read failed
    // or could not be started. A refresh that finds the controller still
    // present gives the slot a new reader.
    std::atomic<bool> endedByItself { false };
    HANDLE thread = nullptr;
    int hidNumber = 0;
    // The library's notification window when the reader started: a reader
    // whose device went away asks it for a refresh.
    HWND refreshWindow = nullptr;
    // Held only while the first ValueRecord is copied in or out, or while
    // `entry` is put in or taken out.
    std::mutex dataLock;
    // The event the reader waits on while it runs, so that a stop request
    // wakes it at once; guarded by wakeLock, which the reader holds while it
    // lets go of the event.
    std::mutex wakeLock;
    HANDLE wakeEvent = nullptr;
};

struct LibraryState
{
    // Lifecycle and notification window.
    HANDLE instanceMutex = nullptr;
    HMODULE hidModule = nullptr;
    HINSTANCE clientInstance = nullptr;
    bool windowReady = false;
    HWND notifyWindow = nullptr;
    HDEVNOTIFY notifyHandle = nullptr;
    // The HID interfaces' arrivals, which may come after every other event of a plug.
    HDEVNOTIFY hidNotifyHandle = nullptr;

    // Where notifications go; read by the reader threads at every post.
    std::atomic<HWND> clientWindow { nullptr };
    std::atomic<UINT> inputMessage { 0 };
    std::atomic<UINT> arrivalMessage { 0 };
    std::atomic<UINT> removalMessage { 0 };

    // The device types as last reported to the caller. Until the first
    // HID_Start nothing has been reported, so no device counts as known.
    int previousTypes[kHidNumbers];

    // The device table. Entries are changed, added and removed only under
    // both `tableLock` and `listLock`; readers of other threads take `listLock`.
    std::vector<std::unique_ptr<DeviceEntry>> deviceList;
    std::atomic<int> deviceTypes[kHidNumbers];

    // Readers.
    bool started = false;
    // Set by the first HID_Initialize that gets the instance, before it makes
    // a window or a thread: the module is then pinned and stays loaded until
    // the process ends. Guarded by tableLock.
    bool pinned = false;
    ReaderSlot readerSlots[kHidNumbers];
    // HID numbers whose controller got a new reader because its old one had
    // ended while the controller stayed listed, most often because another
    // controller took the same port between two passes. The next
    // notification pass reports each as removed and arrived. Guarded by tableLock.
    bool readerRestarted[kHidNumbers] {};

    // Serialises everything that changes the table, the readers or the
    // lifecycle. May be held while waiting for a reader to end: readers never take it.
    std::mutex tableLock;
    // Held only while deviceList is changed or an entry's path and present
    // flag are read; never while a device is opened, read or written.
    std::mutex listLock;

    LibraryState();
};

LibraryState& library();

// Frees the state as the library unloads; nothing may call in afterwards.
void releaseLibrary();
} // namespace hidbridge
