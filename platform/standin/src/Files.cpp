// CreateFileA, ReadFile, WriteFile, CancelIo and GetOverlappedResult over the
// simulated PC's files and the device source's HID interfaces.
#include "HandleTable.h"
#include "MachineFiles.h"

#include "seam/DeviceSource.h"
#include "seam/FileObject.h"

#include "standin/kernel.h"

#include <cstdint>

namespace standin
{
namespace
{
using seam::FileObject;

// Negative statuses, warnings included, are failures.
bool statusFailed (ULONG_PTR status) { return static_cast<int32_t> (static_cast<uint32_t> (status)) < 0; }

DWORD errorOfStatus (ULONG_PTR status)
{
    switch (status)
    {
        case seam::kStatusCancelled: return ERROR_OPERATION_ABORTED;
        case seam::kStatusDeviceNotConnected: return ERROR_DEVICE_NOT_CONNECTED;
        default: return ERROR_GEN_FAILURE; // no file object of the stand-in completes with another
    }
}

std::shared_ptr<FileObject> fileBehind (HANDLE handle)
{
    auto file = HandleTable::instance().get<FileObject> (handle);
    if (! file)
        SetLastError (ERROR_INVALID_HANDLE);
    return file;
}
} // namespace
} // namespace standin

using namespace standin;

STANDIN_API HANDLE WINAPI CreateFileA (LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                                       DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE)
{
    if (fileName == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const seam::OpenRequest request { fileName, desiredAccess, shareMode, creationDisposition, flagsAndAttributes };
    // A path the simulated PC's files do not know may be a HID interface's.
    DWORD error = ERROR_FILE_NOT_FOUND;
    auto file = openMachineFile (request, error);
    if (! file && error == ERROR_FILE_NOT_FOUND)
        file = seam::activeDevices().open (request, error);
    if (! file)
    {
        SetLastError (error);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError (ERROR_SUCCESS);
    return HandleTable::instance().add (std::move (file));
}

STANDIN_API BOOL WINAPI ReadFile (HANDLE handle, LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    auto file = fileBehind (handle);
    return file ? file->read (buffer, length, bytesRead, overlapped) : FALSE;
}

STANDIN_API BOOL WINAPI WriteFile (HANDLE handle, LPCVOID buffer, DWORD length, LPDWORD bytesWritten,
                                   LPOVERLAPPED overlapped)
{
    auto file = fileBehind (handle);
    return file ? file->write (buffer, length, bytesWritten, overlapped) : FALSE;
}

STANDIN_API BOOL WINAPI CancelIo (HANDLE handle)
{
    auto file = fileBehind (handle);
    return file ? file->cancel() : FALSE;
}

STANDIN_API BOOL WINAPI GetOverlappedResult (HANDLE handle, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                                             BOOL wait)
{
    if (! fileBehind (handle))
        return FALSE;
    if (overlapped == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The file objects write Internal and InternalHigh before they signal the
    // event, so a caller that waited on it reads them settled.
    if (seam::statusOf (*overlapped) == seam::kStatusPending)
    {
        if (! wait)
        {
            SetLastError (ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        // Windows would wait on the file itself; the stand-in's files are not waitable.
        if (overlapped->hEvent == nullptr)
        {
            SetLastError (ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (WaitForSingleObject (overlapped->hEvent, INFINITE) != WAIT_OBJECT_0)
            return FALSE;
        if (seam::statusOf (*overlapped) == seam::kStatusPending)
        {
            SetLastError (ERROR_IO_INCOMPLETE); // the event was signalled by someone else
            return FALSE;
        }
    }
    const ULONG_PTR status = seam::statusOf (*overlapped); // before the count it publishes
    if (bytesTransferred != nullptr)
        *bytesTransferred = static_cast<DWORD> (overlapped->InternalHigh);
    if (statusFailed (status))
    {
        SetLastError (errorOfStatus (status));
        return FALSE;
    }
    return TRUE;
}
