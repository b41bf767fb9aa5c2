// A controller on the real kernel's USB stack: a configfs HID gadget whose
// gadget side a device model of the bench serves (bench::ControllerModel for
// the controller). Plugged, the gadget is bound to the UDC of dummy_hcd that
// stands for the port, and the host's usbhid, hidraw and udev take it as
// they take any USB HID device; unplugged, it is unbound, which the host sees
// as a pulled cable. The gadget's node is closed before every unbind and
// opened again after the bind, with O_CLOEXEC, so that neither this process
// nor a program it starts holds it open across an unbind.
#pragma once

#include "emulated/HidrawProfile.h"

#include "bench/Usb.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gadget
{
class UsbGadget;

namespace detail
{
class HidgLink;
} // namespace detail

class GadgetController
{
public:
    // `name`: the gadget's folder in configfs, unique among the controllers of a process.
    GadgetController (std::string name, emulated::HidrawProfile profile, std::shared_ptr<bench::DeviceModel> model);
    // Unplugs it if plugged and takes the gadget out of configfs.
    ~GadgetController();

    GadgetController (const GadgetController&) = delete;
    GadgetController& operator= (const GadgetController&) = delete;

    // Plugs it into the port (1 for dummy_hcd's first UDC) and waits until
    // the host has enumerated it and udev has taken its hidraw node in, as a
    // user plugs a controller in before starting the program; false, with
    // the reason in `error`, when it is plugged already, the kernel refuses
    // or the host never takes it in.
    bool plug (int port, std::string* error = nullptr);
    // Unbinds it and waits until the host has dropped its hidraw node; false
    // when it is not plugged or the kernel refused the unbind.
    bool unplug (std::string* error = nullptr);
    bool isPlugged() const;

    // Settings for the next plugging.
    void setRevision (int revision); // bcdDevice; an installed update shows this way
    // From that many output reports on the gadget stops reading its node
    // (< 0, the default: never); `stopped` is told on the node's thread.
    void setStopsReadingAfter (int reports, std::function<void()> stopped = {});

    // The current plugging, or the last one once unplugged; 0 before the first.
    int port() const;
    std::string hidgDevnode() const;

    // Every output report the model received, report ID first, across pluggings.
    std::vector<bench::Report> receivedReports() const;

private:
    const std::shared_ptr<bench::DeviceModel> model;
    const emulated::HidrawProfile profile;
    mutable std::mutex lock; // the settings, the state and the received reports
    int revisionBcd;
    int readsBeforeStop = -1;
    std::function<void()> onStopped;
    int lastPort = 0;
    std::vector<bench::Report> received;
    std::unique_ptr<UsbGadget> usb;
    std::unique_ptr<detail::HidgLink> link; // goes before the gadget: the node is closed before the unbind
};
} // namespace gadget
