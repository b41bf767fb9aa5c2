// hidbridge in this process over the host's device source on the real
// kernel: the controller is a USB HID gadget on dummy_hcd (run in the guest
// of the real-kernel lane, as root), so that usbhid, hidraw, sysfs and udev's
// daemon are the kernel's own; the library's client is LibraryClientTest's.
#pragma once

#include "LibraryClientFixture.h"

#include "gadget/GadgetController.h"

#include <cstdint>
#include <memory>

class LibraryOverGadgetTest : public LibraryClientTest
{
protected:
    LibraryOverGadgetTest();

    // A controller whose USB revision reads as `bcdDevice`, answering as a MirrorModel, not yet plugged.
    std::unique_ptr<gadget::GadgetController> controllerWithBcd (uint16_t bcdDevice);
    std::unique_ptr<gadget::GadgetController> controllerAt (int revision = 102);
};
