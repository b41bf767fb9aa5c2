// An open HID interface: what the stand-in's HID.DLL asks of the file behind
// a handle, whichever device source opened it.
#pragma once

#include "seam/FileObject.h"

#include "standin/hid.h"

#include <vector>

namespace seam
{
// The class driver's description of a device's top-level collection.
struct HidDescription
{
    HIDP_CAPS caps {};
    std::vector<HIDP_VALUE_CAPS> inputValues;
};

class HidInterfaceFile : public FileObject
{
public:
    // ERROR_SUCCESS, or the error HidD_GetPreparsedData sets
    // (ERROR_DEVICE_NOT_CONNECTED once the device is gone).
    virtual DWORD describe (HidDescription& description) = 0;
    // ERROR_SUCCESS, or the error HidD_GetAttributes sets. VersionNumber is
    // the device's release number (bcdDevice).
    virtual DWORD attributes (HIDD_ATTRIBUTES& attributes) = 0;
};
} // namespace seam
