// Files of the stand-in: HID interfaces opened by path, overlapped reads of
// input reports and synchronous writes of output reports.
#pragma once

#include "standin/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3

#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_OVERLAPPED 0x40000000u

#define ERROR_INVALID_USER_BUFFER 1784L

struct OVERLAPPED
{
    ULONG_PTR Internal;     // completion status while and after the operation runs
    ULONG_PTR InternalHigh; // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;          // signalled when the operation completes
};
typedef OVERLAPPED* LPOVERLAPPED;

STANDIN_API HANDLE WINAPI CreateFileA (LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                       LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                       DWORD flagsAndAttributes, HANDLE templateFile);
STANDIN_API BOOL WINAPI ReadFile (HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead,
                                  LPDWORD numberOfBytesRead, LPOVERLAPPED overlapped);
STANDIN_API BOOL WINAPI WriteFile (HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
                                   LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped);
// Cancels the calling thread's pending operations on the file; each one
// completes with ERROR_OPERATION_ABORTED and signals its event.
STANDIN_API BOOL WINAPI CancelIo (HANDLE file);
// The outcome of an overlapped operation on the file: TRUE with the bytes
// transferred once it succeeded; FALSE with the operation's own error once it
// failed; FALSE with ERROR_IO_INCOMPLETE while it is pending, unless `wait`
// asks to wait on its event first.
STANDIN_API BOOL WINAPI GetOverlappedResult (HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                                             BOOL wait);
