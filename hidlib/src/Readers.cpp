// Reader threads, HID_Start, HID_Stop, HID_Input and HID_Write.
#include "Readers.h"

#include "DeviceTable.h"
#include "ModulePin.h"

#include "hidbridge.h"

#include <cstring>
#include <new>

namespace hidbridge
{
namespace
{
// Copies the report's data behind the report ID to the first value and tells the caller.
void deliverReport (LibraryState& state, ReaderSlot& slot)
{
    {
        std::lock_guard<std::mutex> guard (slot.dataLock);
        DeviceEntry& entry = *slot.entry;
        if (! entry.inputValues.empty())
            std::memcpy (entry.inputValues.front().data, entry.inputReport.data() + 1, kDeliveredBytes);
    }
    if (HWND window = state.clientWindow.load(); window != nullptr)
        PostMessageA (window, state.inputMessage.load(), WPARAM (slot.hidNumber), 0);
}

// The reader ends without being asked: its slot says so, and when the device
// under its handle went away the library's window is asked for a refresh. The
// system's own device-change pass may have run before this reader saw its read
// fail; if another controller already took the same port, no later broadcast
// would bring the slot back.
void endByItself (ReaderSlot& slot, DWORD error)
{
    slot.endedByItself.store (true);
    if (error == ERROR_DEVICE_NOT_CONNECTED && slot.refreshWindow != nullptr)
        PostMessageA (slot.refreshWindow, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
}

// Asks the slot's reader to end, and wakes it if it waits.
void requestStop (ReaderSlot& slot)
{
    if (slot.stopRequested.exchange (1) != 0)
        return; // asked and woken before
    const std::lock_guard<std::mutex> guard (slot.wakeLock);
    if (slot.wakeEvent != nullptr)
        SetEvent (slot.wakeEvent);
}

DWORD WINAPI readerThread (LPVOID parameter)
{
    auto& slot = *static_cast<ReaderSlot*> (parameter);
    auto& state = library();
    HANDLE event = CreateEventA (nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr)
    {
        endByItself (slot, GetLastError());
        return 0;
    }
    {
        const std::lock_guard<std::mutex> guard (slot.wakeLock);
        slot.wakeEvent = event;
    }
    // A stop requested before the event was in place is seen below.
    DeviceEntry& entry = *slot.entry;
    DWORD failure = ERROR_SUCCESS;
    for (;;)
    {
        OVERLAPPED overlapped {};
        overlapped.hEvent = event;
        if (ReadFile (entry.handle, entry.inputReport.data(), entry.capabilities.InputReportByteLength, nullptr,
                      &overlapped))
            SetEvent (event);
        else if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING)
        {
            failure = error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
            break;
        }

        bool completed = false;
        while (! completed && slot.stopRequested.load() == 0)
            completed = WaitForSingleObject (event, kReaderWaitMilliseconds) == WAIT_OBJECT_0;
        if (slot.stopRequested.load() != 0)
        {
            // The read may still be pending, into this stack's record and the
            // slot's buffer (the event may have been the stop request's):
            // cancel it and see it finish before either goes.
            const auto pending = [&]
            {
                DWORD ignored = 0;
                return ! GetOverlappedResult (entry.handle, &overlapped, &ignored, FALSE)
                       && GetLastError() == ERROR_IO_INCOMPLETE;
            };
            if (pending())
            {
                CancelIo (entry.handle);
                while (pending())
                    WaitForSingleObject (event, INFINITE);
            }
            break;
        }
        // A read that failed (the device went away) left the buffer as it
        // was: delivering it would repeat the previous report.
        DWORD bytesRead = 0;
        if (! GetOverlappedResult (entry.handle, &overlapped, &bytesRead, FALSE))
        {
            const DWORD error = GetLastError();
            failure = error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
            break;
        }
        deliverReport (state, slot);
        if (slot.stopRequested.load() != 0)
            break;
    }
    {
        const std::lock_guard<std::mutex> guard (slot.wakeLock);
        slot.wakeEvent = nullptr;
    }
    CloseHandle (event);
    if (failure != ERROR_SUCCESS && slot.stopRequested.load() == 0)
        endByItself (slot, failure);
    return 0;
}

// Writes the entry's whole output report through its overlapped handle. A
// report the device has not taken within the bound is cancelled, and the
// cancel is seen to finish: the record and the buffer must outlive the
// operation. CancelIo reaches only this thread's operations, which is all
// this handle carries.
bool writeWithinBound (DeviceEntry& report, DWORD length)
{
    HANDLE event = CreateEventA (nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr)
        return false;
    OVERLAPPED overlapped {};
    overlapped.hEvent = event;
    bool settled = true;
    if (! WriteFile (report.handle, report.outputReport.data(), length, nullptr, &overlapped))
    {
        settled = GetLastError() == ERROR_IO_PENDING;
        if (settled && WaitForSingleObject (event, kWriteBoundMilliseconds) != WAIT_OBJECT_0)
            CancelIo (report.handle);
    }
    DWORD written = 0;
    const bool ok = settled && GetOverlappedResult (report.handle, &overlapped, &written, TRUE) && written == length;
    CloseHandle (event);
    return ok;
}

// Empties slot n once its thread has ended.
void emptySlot (ReaderSlot& slot)
{
    CloseHandle (slot.thread);
    slot.thread = nullptr;
    std::unique_ptr<DeviceEntry> closing;
    {
        std::lock_guard<std::mutex> guard (slot.dataLock);
        closing.swap (slot.entry);
    }
}
} // namespace

void startReader (LibraryState& state, int n, const std::string& path)
{
    ReaderSlot& slot = state.readerSlots[n];
    // A reader must never outlive the library's code; without the pin it
    // is better not to start one.
    if (! pinLibraryForGood (state))
        return;
    auto entry = std::make_unique<DeviceEntry>();
    if (! openDeviceEntry (path, OpenMode { true, false, true, false }, *entry))
        return;
    slot.stopRequested.store (0);
    slot.endedByItself.store (false);
    slot.hidNumber = n;
    slot.refreshWindow = state.notifyWindow;
    {
        std::lock_guard<std::mutex> guard (slot.dataLock);
        slot.entry = std::move (entry);
    }
    slot.thread = CreateThread (nullptr, 0, readerThread, &slot, 0, nullptr);
    if (slot.thread == nullptr)
    {
        std::lock_guard<std::mutex> guard (slot.dataLock);
        slot.entry.reset();
    }
}

void stopReader (LibraryState& state, int n)
{
    ReaderSlot& slot = state.readerSlots[n];
    if (slot.thread == nullptr)
        return;
    requestStop (slot);
    WaitForSingleObject (slot.thread, INFINITE);
    emptySlot (slot);
}

void stopLocked (LibraryState& state)
{
    // Every reader is asked first, so that they notice together rather than
    // one wait after another.
    for (auto& slot : state.readerSlots)
        if (slot.thread != nullptr)
            requestStop (slot);
    for (int n = 0; n < kHidNumbers; ++n)
        if (state.readerSlots[n].thread != nullptr)
            stopReader (state, n);
    releaseTable (state);
    state.started = false;
    // HID numbers may change at the next refresh: a restart noted for one means nothing then.
    for (bool& restarted : state.readerRestarted)
        restarted = false;
}
} // namespace hidbridge

using namespace hidbridge;

HIDBRIDGE_API void HID_Start()
{
    auto& state = library();
    std::lock_guard<std::mutex> guard (state.tableLock);
    try
    {
        refreshDevices (state);
        for (int n = 0; n < kHidNumbers; ++n)
        {
            state.previousTypes[n] = state.deviceTypes[n].load();
            state.readerRestarted[n] = false; // the new snapshot is what the caller starts from
        }
        for (int n = 0; n < kHidNumbers; ++n)
            if (state.deviceTypes[n].load() != kTypeNone && state.readerSlots[n].thread == nullptr
                && size_t (n) < state.deviceList.size())
                startReader (state, n, state.deviceList[n]->path);
    }
    catch (const std::bad_alloc&)
    {
        // Readers started so far run; the others start at the next refresh.
    }
    state.started = true;
}

HIDBRIDGE_API void HID_Stop()
{
    auto& state = library();
    std::lock_guard<std::mutex> guard (state.tableLock);
    stopLocked (state);
}

HIDBRIDGE_API void HID_Input (int hidNo, unsigned char* buffer, int* length)
{
    if (length == nullptr)
        return;
    *length = 0;
    if (hidNo < 0 || hidNo >= kHidNumbers || buffer == nullptr)
        return;
    ReaderSlot& slot = library().readerSlots[hidNo];
    std::lock_guard<std::mutex> guard (slot.dataLock);
    if (! slot.entry || slot.entry->inputValues.empty())
        return;
    const ValueRecord& value = slot.entry->inputValues.front();
    std::memcpy (buffer, value.data, value.byteLength);
    *length = value.byteLength;
}

HIDBRIDGE_API int HID_Write (int hidNo, const unsigned char* data, int count)
{
    if (hidNo < 0 || hidNo >= kHidNumbers || data == nullptr || count < 0)
        return 0;
    auto& state = library();
    if (state.deviceTypes[hidNo].load() == kTypeNone)
        return 0;
    try
    {
        std::string path;
        DWORD listedLength = 0;
        {
            std::lock_guard<std::mutex> guard (state.listLock);
            if (size_t (hidNo) >= state.deviceList.size() || ! state.deviceList[hidNo]->present)
                return 0;
            path = state.deviceList[hidNo]->path;
            listedLength = state.deviceList[hidNo]->capabilities.OutputReportByteLength;
        }
        // The report ID takes the first byte; the data must fit behind it.
        if (listedLength == 0 || DWORD (count) > listedLength - 1)
            return 0;
        DeviceEntry report;
        if (! openDeviceEntry (path, OpenMode { false, true, true, false }, report))
            return 0;
        const DWORD reportLength = report.capabilities.OutputReportByteLength;
        if (reportLength == 0 || DWORD (count) > reportLength - 1)
            return 0;
        report.outputReport[0] = kOutputReportId;
        if (count > 0)
            std::memcpy (report.outputReport.data() + 1, data, size_t (count));
        return writeWithinBound (report, reportLength) ? 1 : 0;
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
}
