// A USB HID device made by the kernel's configfs gadget framework: one HID
// function (report length, report descriptor), the device's IDs, revision and
// strings. Bound to a UDC of dummy_hcd it is plugged into that controller's
// bus, where usbhid takes it as a real device; unbound, the host sees a
// pulled cable. The gadget's side of the function is the character device
// /dev/hidgN, which must not be open at an unbind (the kernel's f_hid frees
// it there while an open file still points at it).
#pragma once

#include "emulated/HidrawProfile.h"

#include <string>

namespace gadget
{
class UsbGadget
{
public:
    // Made under /sys/kernel/config/usb_gadget/<name>, unbound.
    UsbGadget (std::string name, const emulated::HidrawProfile& profile);
    // Unbinds it if bound and takes it out of configfs.
    ~UsbGadget();

    UsbGadget (const UsbGadget&) = delete;
    UsbGadget& operator= (const UsbGadget&) = delete;

    // False, with the reason in `error`, when configfs refused a part.
    bool made (std::string& error) const;

    // While unbound only: the revision the next binding shows.
    bool setBcdDevice (uint16_t bcdDevice, std::string& error);
    // Binds it to the UDC ("dummy_udc.0"); false with the reason otherwise.
    bool bind (const std::string& udc, std::string& error);
    bool unbind (std::string& error);
    bool isBound() const { return bound; }

    // The gadget's end of the HID function ("/dev/hidg0"), there while bound.
    std::string hidgDevnode() const;

private:
    bool write (const std::string& relative, const std::string& text, std::string& error) const;

    const std::string folder;
    std::string failure; // the first part configfs refused
    bool bound = false;
};

// The UDC of dummy_hcd that stands for a port: port 1 is "dummy_udc.0".
std::string udcOfPort (int port);
} // namespace gadget
