// CreateFileA on the simulated PC's files (driver files and libraries with
// their version resources): they open for reading only, and reading finds
// them empty.
#include "MachineFiles.h"

#include "seam/SystemSource.h"

namespace standin
{
namespace
{
class MachineFileObject final : public seam::FileObject
{
public:
    MachineFileObject() { seam::machineFileOpened(); }
    ~MachineFileObject() override { seam::machineFileClosed(); }

    BOOL read (LPVOID, DWORD, LPDWORD bytesRead, LPOVERLAPPED overlapped) override
    {
        if (overlapped != nullptr)
        {
            SetLastError (ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (bytesRead != nullptr)
            *bytesRead = 0; // at the end of the file at once
        return TRUE;
    }

    BOOL write (LPCVOID, DWORD, LPDWORD bytesWritten, LPOVERLAPPED) override
    {
        if (bytesWritten != nullptr)
            *bytesWritten = 0;
        SetLastError (ERROR_ACCESS_DENIED);
        return FALSE;
    }
};
} // namespace

std::shared_ptr<seam::FileObject> openMachineFile (const seam::OpenRequest& request, DWORD& error)
{
    const auto file = seam::machineFile (request.path);
    if (! file)
    {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (! file->opens)
    {
        error = ERROR_SHARING_VIOLATION;
        return nullptr;
    }
    if (request.disposition != OPEN_EXISTING || (request.access & GENERIC_WRITE) != 0)
    {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return std::make_shared<MachineFileObject>();
}
} // namespace standin
