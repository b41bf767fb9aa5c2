// An open HID interface of the host: a handle on a hidraw node. A query
// handle (access 0) opens no node and answers from what sysfs told; a read
// handle has a reader thread; writes go to the node whole and synchronously,
// within the bound the kernel puts on them: an overlapped write completes
// before WriteFile returns, or fails.
#pragma once

#include "HandleSharing.h"
#include "HidrawNodes.h"
#include "InputReportReader.h"
#include "ReportDescriptor.h"
#include "UniqueFd.h"

#include "seam/DeviceSource.h"
#include "seam/HidInterfaceFile.h"

#include <atomic>
#include <memory>

namespace host
{
class HidrawFile final : public seam::HidInterfaceFile
{
public:
    // The handle CreateFileA asks for; null with `error` set otherwise.
    static std::shared_ptr<HidrawFile> open (const HidrawNode& node, const seam::OpenRequest& request, DWORD& error);

    // `fd` is the opened node, or none for a query handle.
    HidrawFile (const HidrawNode& node, const seam::OpenRequest& request, UniqueFd fd, std::unique_ptr<SharingClaim> claim);

    BOOL read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED overlapped) override;
    BOOL write (LPCVOID buffer, DWORD length, LPDWORD bytesWritten, LPOVERLAPPED overlapped) override;
    BOOL cancel() override;
    DWORD describe (seam::HidDescription& description) override;
    DWORD attributes (HIDD_ATTRIBUTES& attributes) override;

private:
    void readDescription();
    DWORD startReader();
    // Whether the node hung up; `askSysfs` to learn it without a read or a write.
    bool nodeGone (bool askSysfs);
    DWORD writeWhole (const unsigned char* bytes, size_t length);

    // Declared so that they die last first: the reader before the node it
    // reads, the node before the claim that lets it be open.
    const std::unique_ptr<SharingClaim> claim;
    const HidrawNode node;
    const DWORD access;
    const bool overlapped;
    ReportLayout layout;
    DescriptorVerdict verdict = DescriptorVerdict::noApplicationCollection;
    std::atomic<bool> writesFailedForGood { false };
    UniqueFd fd;
    std::unique_ptr<InputReportReader> reader;
};
} // namespace host
