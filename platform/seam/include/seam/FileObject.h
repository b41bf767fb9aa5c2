// What the stand-in's file calls reach behind a handle, and what a device
// source hands them: CreateFileA asks the source for the object, ReadFile,
// WriteFile, CancelIo and GetOverlappedResult go to it or read what it wrote.
#pragma once

#include "seam/KernelObject.h"

#include "standin/files.h"
#include "standin/kernel.h"

#include <memory>
#include <string>

namespace seam
{
// Completion codes a file object writes into an overlapped record's Internal
// before it signals the record's event; GetOverlappedResult reads them back.
inline constexpr ULONG_PTR kStatusSuccess = 0;
inline constexpr ULONG_PTR kStatusPending = 0x103;
inline constexpr ULONG_PTR kStatusCancelled = 0xC0000120;
inline constexpr ULONG_PTR kStatusDeviceNotConnected = 0xC000009D;

// The status of an overlapped record is written by the thread that
// completes the operation and read by any thread that asks after it (a
// GetOverlappedResult that waits, say), as the system's is: atomically, the
// byte count published with it.
inline ULONG_PTR statusOf (const OVERLAPPED& record) { return __atomic_load_n (&record.Internal, __ATOMIC_ACQUIRE); }

// Marks an operation that goes on after its call returned: pending, its
// event reset, as the system does when it starts one.
inline void startOverlapped (OVERLAPPED& record)
{
    record.InternalHigh = 0;
    __atomic_store_n (&record.Internal, kStatusPending, __ATOMIC_RELEASE);
    if (record.hEvent != nullptr)
        ResetEvent (record.hEvent);
}

// Settles an overlapped record: the byte count and the status first, then the
// event, so a caller woken by the event reads them complete.
inline void completeOverlapped (OVERLAPPED& record, ULONG_PTR status, DWORD bytes)
{
    record.InternalHigh = bytes;
    __atomic_store_n (&record.Internal, status, __ATOMIC_RELEASE);
    if (record.hEvent != nullptr)
        SetEvent (record.hEvent);
}

class FileObject : public KernelObject
{
public:
    // Each sets the last error and returns FALSE on failure, as the calls do.
    virtual BOOL read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED overlapped) = 0;
    virtual BOOL write (LPCVOID buffer, DWORD length, LPDWORD bytesWritten, LPOVERLAPPED overlapped) = 0;
    // Completes the calling thread's pending operations with kStatusCancelled.
    virtual BOOL cancel() { return TRUE; }
};

// CreateFileA's arguments.
struct OpenRequest
{
    std::string path;
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = 0;
    DWORD flags = 0;
};
} // namespace seam
