#include "emulated/EmulatedController.h"

#include "emulated/TestBed.h"

#include "ModelLink.h"
#include "SysfsDescription.h"
#include "TerminalClaim.h"

#include <sys/stat.h>

namespace emulated
{
namespace
{
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 127;
} // namespace

EmulatedController::EmulatedController (TestBed& testBed, HidrawProfile deviceProfile,
                                        std::shared_ptr<bench::DeviceModel> deviceModel)
    : bed (testBed), model (std::move (deviceModel)), profile (std::move (deviceProfile))
{
}

EmulatedController::~EmulatedController()
{
    unplug();
}

bool EmulatedController::plug (int port, std::string* error)
{
    std::lock_guard<std::mutex> pluggingGuard (plugging);
    HidrawProfile now;
    std::optional<mode_t> mode;
    std::string reason;
    {
        std::lock_guard<std::mutex> guard (lock);
        now = profile;
        mode = nodeMode;
        if (plugged)
            reason = "plugged already";
    }
    if (reason.empty() && (port < kLowestPort || port > kHighestPort))
        reason = "no port " + std::to_string (port);
    if (reason.empty() && bed.ready (reason))
    {
        const detail::KernelNames names { bed.nextHidrawNumber(), bed.nextHidInstance(), bed.nextUsbDeviceNumber() };
        auto next = std::make_unique<detail::Plugging> (
            detail::describePlugging (now, TestBed::kRootHubSyspath, port, names));
        // The handler is in place before the node exists: the first open already finds it.
        bool added = bed.answerHidrawIoctls (next->devnode, now, next->phys, reason);
        for (const auto& device : next->descriptions)
            added = added && bed.addDevices (device, reason);
        const int master = added ? bed.takeNodeMaster (next->devnode) : -1;
        if (added && master < 0)
            reason = "no pty behind " + next->devnode;
        if (master >= 0)
        {
            if (mode)
                ::chmod ((bed.rootDirectory() + next->devnode).c_str(), *mode);
            auto held = std::make_unique<detail::TerminalClaim> (master);
            auto started = std::make_unique<detail::ModelLink> (
                master, now.outputReportLength, model,
                [this] (const bench::Report& report)
                {
                    std::lock_guard<std::mutex> heard (receivedLock);
                    received.push_back (report);
                });
            std::lock_guard<std::mutex> guard (lock);
            nodeThread = started->threadId();
            link = std::move (started);
            claim = std::move (held);
            last = std::move (next);
            plugged = true;
            return true;
        }
    }
    if (error != nullptr)
        *error = reason;
    return false;
}

bool EmulatedController::unplug()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! plugged || nodeThread == std::this_thread::get_id())
            return false;
    }
    std::lock_guard<std::mutex> pluggingGuard (plugging);
    std::unique_ptr<detail::ModelLink> stopping;
    std::unique_ptr<detail::TerminalClaim> released;
    detail::Plugging gone;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! plugged)
            return false;
        stopping = std::move (link);
        released = std::move (claim);
        gone = *last;
        plugged = false;
        nodeThread = {};
    }
    // The node hangs up first, so that reads fail before anyone is told;
    // the devices leave the listings before the uevents, which still need
    // their folders, so that no one told finds them there.
    stopping.reset();
    bed.hideFromListings (gone.hidraw, "hidraw");
    bed.hideFromListings (gone.hidDevice, "hid");
    bed.hideFromListings (gone.usbInterface, "usb");
    bed.hideFromListings (gone.usbDevice, "usb");
    for (const auto* device : { &gone.hidraw, &gone.hidDevice, &gone.usbInterface, &gone.usbDevice })
        bed.uevent (*device, "remove");
    for (const auto* device : { &gone.hidraw, &gone.hidDevice, &gone.usbInterface, &gone.usbDevice })
        bed.removeDevice (*device);
    bed.removeNode (gone.devnode);
    model->onUnplugged();
    // The hang-up has ended the claim's holder already; it is reaped only
    // now, so that the unplugging's steps follow each other as before.
    released.reset();
    return true;
}

bool EmulatedController::isPlugged() const
{
    std::lock_guard<std::mutex> guard (lock);
    return plugged;
}

void EmulatedController::setRevision (int revision)
{
    std::lock_guard<std::mutex> guard (lock);
    profile.bcdDevice = bcdOfRevision (revision);
}

void EmulatedController::setNodeMode (mode_t mode)
{
    std::lock_guard<std::mutex> guard (lock);
    nodeMode = mode;
}

int EmulatedController::port() const
{
    std::lock_guard<std::mutex> guard (lock);
    return last ? last->port : 0;
}

std::string EmulatedController::devnode() const
{
    std::lock_guard<std::mutex> guard (lock);
    return last ? last->devnode : std::string();
}

std::string EmulatedController::hidrawSyspath() const
{
    std::lock_guard<std::mutex> guard (lock);
    return last ? last->hidraw : std::string();
}

std::string EmulatedController::usbDeviceSyspath() const
{
    std::lock_guard<std::mutex> guard (lock);
    return last ? last->usbDevice : std::string();
}

std::vector<bench::Report> EmulatedController::receivedReports() const
{
    std::lock_guard<std::mutex> guard (receivedLock);
    return received;
}
} // namespace emulated
