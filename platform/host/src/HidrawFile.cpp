#include "HidrawFile.h"

#include "AccessRefusals.h"
#include "NodeErrors.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace host
{
namespace
{
constexpr DWORD kAccessBits = GENERIC_READ | GENERIC_WRITE;

// Linux's USB HID driver ends an output report's transfer that the device
// has not taken after this long, with ETIMEDOUT. A node that is no USB
// device (a stream, a terminal) gets the same bound here, over the whole
// report, so that a write never outlasts it on any node.
constexpr std::chrono::milliseconds kWriteBound { 5000 };
} // namespace

std::shared_ptr<HidrawFile> HidrawFile::open (const HidrawNode& node, const seam::OpenRequest& request, DWORD& error)
{
    if (request.disposition != OPEN_EXISTING)
    {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    const DWORD access = request.access & kAccessBits;
    // The system's access check comes before the sharing rule.
    UniqueFd fd;
    if (const auto flags = openFlagsFor (access))
    {
        fd = UniqueFd (::open (node.devnode.c_str(), *flags));
        if (! fd.valid())
        {
            const int openError = errno;
            noteOpenFailure (node, openError);
            error = errorOfOpen (openError);
            return nullptr;
        }
        noteOpened (node);
    }
    else if (::access (node.devnode.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
    {
        noteOpenFailure (node, errno);
        // On Windows any user may read and write a HID device that is not a
        // keyboard or mouse; here a node without the udev rule is the
        // administrator's. A device the user cannot talk to is not offered,
        // even for queries, so the program says it found none instead of
        // showing a controller that Start could never reach.
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    auto claim = claimNode (node.syspath, access, request.share);
    if (! claim)
    {
        error = ERROR_SHARING_VIOLATION;
        return nullptr;
    }
    auto file = std::make_shared<HidrawFile> (node, request, std::move (fd), std::move (claim));
    file->readDescription();
    if ((access & GENERIC_READ) != 0 && file->verdict == DescriptorVerdict::described)
        if (error = file->startReader(); error != ERROR_SUCCESS)
            return nullptr;
    error = ERROR_SUCCESS;
    return file;
}

HidrawFile::HidrawFile (const HidrawNode& hidraw, const seam::OpenRequest& request, UniqueFd opened,
                        std::unique_ptr<SharingClaim> sharing)
    : claim (std::move (sharing)), node (hidraw), access (request.access & kAccessBits),
      overlapped ((request.flags & FILE_FLAG_OVERLAPPED) != 0), fd (std::move (opened))
{
}

void HidrawFile::readDescription()
{
    std::vector<unsigned char> descriptor = node.reportDescriptor;
    if (descriptor.empty())
    {
        // No copy in sysfs: the node's own ioctls, through this handle's node
        // or, for a query handle, a short look at it.
        if (fd.valid())
            descriptor = reportDescriptorOfNode (fd.get());
        else if (UniqueFd look (::open (node.devnode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)); look.valid())
            descriptor = reportDescriptorOfNode (look.get());
    }
    verdict = parseReportDescriptor (descriptor.data(), descriptor.size(), layout);
}

DWORD HidrawFile::startReader()
{
    // An emulated node is a terminal, which passes a byte stream.
    const Framing framing = ::isatty (fd.get()) ? Framing::byteStream : Framing::onePerRead;
    reader = std::make_unique<InputReportReader> (fd.get(), layout, framing);
    return reader->started() ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

bool HidrawFile::nodeGone (bool askSysfs)
{
    if ((reader && reader->disconnected()) || writesFailedForGood.load())
        return true;
    return askSysfs && ! sysfsPresent (node.syspath);
}

BOOL HidrawFile::read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED record)
{
    if ((access & GENERIC_READ) == 0)
    {
        SetLastError (ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (! reader)
    {
        // A device whose description could not be read has no reports to give.
        SetLastError (ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    return reader->read (buffer, length, bytesRead, record, overlapped);
}

DWORD HidrawFile::writeWhole (const unsigned char* bytes, size_t length)
{
    std::lock_guard<std::mutex> guard (claim->writeLock());
    const auto deadline = std::chrono::steady_clock::now() + kWriteBound;
    for (size_t written = 0; written < length;)
    {
        const ssize_t put = ::write (fd.get(), bytes + written, length - written);
        if (put > 0)
        {
            written += size_t (put); // a stream node may take a report in parts
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            // The node is non-blocking: wait until it takes more, within the bound.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return errorOfTransfer (ETIMEDOUT);
            pollfd room { fd.get(), POLLOUT, 0 };
            if (::poll (&room, 1, int (left.count()) + 1) < 0 && errno != EINTR)
                return ERROR_GEN_FAILURE;
            continue;
        }
        // A write that timed out leaves the handle as it was: the device is still there.
        const DWORD error = put < 0 ? errorOfTransfer (errno) : ERROR_GEN_FAILURE;
        if (error == ERROR_DEVICE_NOT_CONNECTED)
            writesFailedForGood.store (true);
        return error;
    }
    return ERROR_SUCCESS;
}

BOOL HidrawFile::write (LPCVOID buffer, DWORD length, LPDWORD bytesWritten, LPOVERLAPPED record)
{
    if ((access & GENERIC_WRITE) == 0)
    {
        SetLastError (ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    if (nodeGone (false))
    {
        SetLastError (ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    // The class driver takes exactly one whole output report, its ID first.
    const auto* bytes = static_cast<const unsigned char*> (buffer);
    const DWORD reportLength = verdict == DescriptorVerdict::described ? layout.description.caps.OutputReportByteLength : 0;
    if (bytes == nullptr || length == 0 || length != reportLength)
    {
        SetLastError (ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (const DWORD error = writeWhole (bytes, length); error != ERROR_SUCCESS)
    {
        SetLastError (error);
        return FALSE;
    }
    if (bytesWritten != nullptr)
        *bytesWritten = length;
    if (record != nullptr)
        seam::completeOverlapped (*record, seam::kStatusSuccess, length);
    return TRUE;
}

BOOL HidrawFile::cancel() { return reader ? reader->cancel() : TRUE; }

DWORD HidrawFile::describe (seam::HidDescription& description)
{
    if (nodeGone (true))
        return ERROR_DEVICE_NOT_CONNECTED;
    // The class driver would not have started a device it cannot describe.
    if (verdict != DescriptorVerdict::described)
        return ERROR_GEN_FAILURE;
    description = layout.description;
    return ERROR_SUCCESS;
}

DWORD HidrawFile::attributes (HIDD_ATTRIBUTES& attributes)
{
    attributes.VendorID = node.identity.vendorId;
    attributes.ProductID = node.identity.productId;
    attributes.VersionNumber = node.identity.release;
    return ERROR_SUCCESS;
}
} // namespace host
