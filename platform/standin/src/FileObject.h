// Files of the stand-in. CreateFileA asks each registered opener in turn;
// ReadFile, WriteFile and CancelIo go to the object behind the handle.
#pragma once

#include "HandleTable.h"

#include "standin/files.h"

#include <memory>
#include <string>

namespace standin
{
// Completion codes a file object writes into an overlapped record's Internal
// before it signals the record's event; GetOverlappedResult reads them back.
inline constexpr ULONG_PTR kStatusSuccess = 0;
inline constexpr ULONG_PTR kStatusPending = 0x103;
inline constexpr ULONG_PTR kStatusCancelled = 0xC0000120;
inline constexpr ULONG_PTR kStatusDeviceNotConnected = 0xC000009D;

class FileObject : public KernelObject
{
public:
    // Each sets the last error and returns FALSE on failure, as the calls do.
    virtual BOOL read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED overlapped) = 0;
    virtual BOOL write (LPCVOID buffer, DWORD length, LPDWORD bytesWritten, LPOVERLAPPED overlapped) = 0;
    virtual BOOL cancel() { return TRUE; }
};

struct OpenRequest
{
    std::string path;
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = 0;
    DWORD flags = 0;
};

// Returns the opened file, or null with `error` set. ERROR_FILE_NOT_FOUND
// lets the next opener try.
using FileOpener = std::shared_ptr<FileObject> (*) (const OpenRequest& request, DWORD& error);

// Openers are asked in the order they were added.
void addFileOpener (FileOpener opener);
} // namespace standin
