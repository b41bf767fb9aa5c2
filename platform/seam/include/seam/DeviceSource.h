// The seam between the stand-in's device calls (SetupAPI, the configuration
// manager, CreateFileA on interface paths) and what stands behind them: the
// simulated PC's USB side (the bench) or the host's own HID devices. A
// process sees one source; every call asks it afresh.
#pragma once

#include "seam/EnvironmentNames.h"
#include "seam/FileObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace seam
{
// The interface class of HID devices.
inline constexpr GUID kHidInterfaceClass =
    { 0x4D1E55B2, 0xF16F, 0x11CF, { 0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30 } };

struct DeviceNode
{
    DWORD devInst = 0;                    // never reused within the process
    std::vector<std::string> hardwareIds; // most specific first, as SPDRP_HARDWAREID lists them
};

// A device node that the system did not let this process open.
struct RefusedNode
{
    std::string node; // the node's path, such as /dev/hidraw3
    int error = 0;    // the errno of the refusal: EACCES or EPERM
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

class DeviceSource
{
public:
    virtual ~DeviceSource() = default;

    // HID interface paths, each as Windows writes it (lower case,
    // "\\?\hid#vid_xxxx&pid_xxxx...#{guid}"), the same path for the same
    // port after a re-plug. ERROR_SUCCESS, or the error SetupDiGetClassDevsA sets.
    virtual DWORD hidInterfaces (bool presentOnly, std::vector<std::string>& paths) = 0;
    // Device nodes with their hardware IDs; ERROR_SUCCESS or the listing's error.
    virtual DWORD deviceNodes (bool presentOnly, std::vector<DeviceNode>& nodes) = 0;
    // Whether the node is present now (CM_Get_DevNode_Status).
    virtual bool nodePresent (DWORD devInst) = 0;
    // Opens a HID interface path; null with `error` set otherwise.
    // ERROR_FILE_NOT_FOUND for a path the source does not know.
    virtual std::shared_ptr<FileObject> open (const OpenRequest& request, DWORD& error) = 0;
    // The nodes whose last open was refused for want of permission, and that
    // are still there; none for a source without permissions.
    virtual std::vector<RefusedNode> refusedNodes() { return {}; }
};

// The sources (each defined beside its implementation).
DeviceSource& benchDevices();
DeviceSource& hostDevices();

// The bench's API calls this: from then on the process sees the bench only.
void benchInUse();

// The source the process sees. A non-empty STANDIN_DEVICES decides: "host"
// the host, any other value the bench. Otherwise the bench when STANDIN_BENCH
// is non-empty or once the bench's API was used, else the host. The
// environment is read at the first call.
DeviceSource& activeDevices();
} // namespace seam
