// A USB HID device on the emulated machine, driven by a device model of the
// bench (bench::ControllerModel for the controller): plugged into a port of
// bus 1 it is a USB device, its interface, a HID device and a hidraw node,
// each announced with an "add" uevent; the model answers on the node what
// the host writes to it. Unplugged, the node hangs up, the "remove" uevents
// go out (the hidraw node first, as the kernel sends them) and the devices
// leave sysfs. Plugged again it gets a new node name: the kernel would hand
// out the lowest free one, the same name again after an unplug, but umockdev
// cannot make a node again under a name it had (docs/real-kernel-lane.md).
//
// The model's own unplugging faults go through the bench's USB side, not
// here: unplug and plug from the test instead (from a record listener of the
// model, through another thread: the model's calls run on the node's thread).
#pragma once

#include "emulated/HidrawProfile.h"

#include "bench/Usb.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace emulated
{
class TestBed;

namespace detail
{
class ModelLink;
class TerminalClaim;
struct Plugging;
} // namespace detail

class EmulatedController
{
public:
    EmulatedController (TestBed& bed, HidrawProfile profile, std::shared_ptr<bench::DeviceModel> model);
    // Unplugs it if plugged.
    ~EmulatedController();

    EmulatedController (const EmulatedController&) = delete;
    EmulatedController& operator= (const EmulatedController&) = delete;

    // Plugs it into the port (1 to 127); false, with the reason in `error`,
    // when it is plugged already or the test bed refuses.
    bool plug (int port, std::string* error = nullptr);
    // False when it is not plugged, or when called from inside its model.
    bool unplug();
    bool isPlugged() const;

    // Settings for the next plugging.
    void setRevision (int revision); // bcdDevice; an installed update shows this way
    // The node's access mode once plugged, in place of umockdev's. 0000
    // makes it unreadable to a process without CAP_DAC_OVERRIDE.
    void setNodeMode (mode_t mode);

    // The current plugging, or the last one once unplugged; empty before the first.
    int port() const;
    std::string devnode() const;      // "/dev/hidraw0"
    std::string hidrawSyspath() const;
    std::string usbDeviceSyspath() const;

    // Every output report the model received, report ID first, across pluggings.
    std::vector<bench::Report> receivedReports() const;

private:
    TestBed& bed;
    const std::shared_ptr<bench::DeviceModel> model;
    // Held through a whole plugging or unplugging, which waits for the
    // node's thread to end: that thread (the model, its listeners) takes
    // only the locks below.
    std::mutex plugging;
    mutable std::mutex lock; // the settings and the state
    HidrawProfile profile;
    std::optional<mode_t> nodeMode;
    bool plugged = false;
    std::thread::id nodeThread;
    std::unique_ptr<detail::Plugging> last;
    mutable std::mutex receivedLock;
    std::vector<bench::Report> received;
    std::unique_ptr<detail::TerminalClaim> claim; // the node's terminal, held from the plug to the end of the unplug
    std::unique_ptr<detail::ModelLink> link;      // first to go: it stops the node's thread
};
} // namespace emulated
