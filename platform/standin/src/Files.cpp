// CreateFileA, ReadFile, WriteFile and CancelIo over the file objects of the
// registered openers.
#include "FileObject.h"

#include "standin/kernel.h"

#include <mutex>
#include <vector>

namespace standin
{
namespace
{
std::mutex openersLock;
std::vector<FileOpener>& openers()
{
    static auto* list = new std::vector<FileOpener>();
    return *list;
}

std::shared_ptr<FileObject> fileBehind (HANDLE handle)
{
    auto file = HandleTable::instance().get<FileObject> (handle);
    if (! file)
        SetLastError (ERROR_INVALID_HANDLE);
    return file;
}
} // namespace

void addFileOpener (FileOpener opener)
{
    std::lock_guard<std::mutex> guard (openersLock);
    openers().push_back (opener);
}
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
    const OpenRequest request { fileName, desiredAccess, shareMode, creationDisposition, flagsAndAttributes };
    std::vector<FileOpener> candidates;
    {
        std::lock_guard<std::mutex> guard (openersLock);
        candidates = openers();
    }
    DWORD error = ERROR_FILE_NOT_FOUND;
    for (auto opener : candidates)
    {
        error = ERROR_FILE_NOT_FOUND;
        if (auto file = opener (request, error))
        {
            SetLastError (ERROR_SUCCESS);
            return HandleTable::instance().add (std::move (file));
        }
        if (error != ERROR_FILE_NOT_FOUND)
            break;
    }
    SetLastError (error);
    return INVALID_HANDLE_VALUE;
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
