#include "NodeErrors.h"

#include "standin/files.h"

#include <cerrno>
#include <fcntl.h>

namespace host
{
std::optional<int> openFlagsFor (DWORD access)
{
    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0;
    if (! reads && ! writes)
        return std::nullopt;
    // Reads never block the reader thread: it waits in poll().
    if (reads && writes)
        return O_RDWR | O_NONBLOCK | O_CLOEXEC;
    if (reads)
        return O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    // Writes wait in poll() as well, within their bound: a node that stops
    // taking them must not hold the writer past it. (A hidraw node's write
    // ignores O_NONBLOCK; the kernel bounds it itself.)
    return O_WRONLY | O_NONBLOCK | O_CLOEXEC;
}

DWORD errorOfOpen (int error)
{
    switch (error)
    {
        case ENOENT:
        case ENODEV:
        case ENXIO: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case EBUSY: return ERROR_SHARING_VIOLATION;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_GEN_FAILURE;
    }
}

DWORD errorOfTransfer (int error)
{
    switch (error)
    {
        case ENODEV:
        case EIO:
        case ENXIO: return ERROR_DEVICE_NOT_CONNECTED;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        // The USB HID driver gave up on a report the device did not take:
        // what Windows reports for a timed-out I/O (STATUS_IO_TIMEOUT).
        case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
        default: return ERROR_GEN_FAILURE;
    }
}
} // namespace host
