#include "gadget/GadgetController.h"

#include "gadget/UsbGadget.h"

#include "HidgLink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace gadget
{
namespace
{
// How long the gadget's node may take to show in /dev after the bind.
constexpr auto kNodeWait = std::chrono::seconds (10);
constexpr auto kNodeLook = std::chrono::milliseconds (10);

int openWhenThere (const std::string& devnode)
{
    const auto deadline = std::chrono::steady_clock::now() + kNodeWait;
    for (;;)
    {
        const int fd = ::open (devnode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT || std::chrono::steady_clock::now() >= deadline)
            return fd;
        std::this_thread::sleep_for (kNodeLook);
    }
}
} // namespace

GadgetController::GadgetController (std::string name, emulated::HidrawProfile deviceProfile,
                                    std::shared_ptr<bench::DeviceModel> deviceModel)
    : model (std::move (deviceModel)), profile (std::move (deviceProfile)), revisionBcd (profile.bcdDevice),
      usb (std::make_unique<UsbGadget> (std::move (name), profile))
{
}

GadgetController::~GadgetController()
{
    unplug();
}

bool GadgetController::plug (int port, std::string* error)
{
    std::lock_guard<std::mutex> guard (lock);
    std::string why;
    const auto fail = [&] (std::string reason)
    {
        if (error != nullptr)
            *error = std::move (reason);
        return false;
    };
    if (link || usb->isBound())
        return fail ("plugged already");
    if (! usb->made (why) || ! usb->setBcdDevice (uint16_t (revisionBcd), why) || ! usb->bind (udcOfPort (port), why))
        return fail (why);
    const std::string devnode = usb->hidgDevnode();
    const int fd = openWhenThere (devnode);
    if (fd < 0)
    {
        why = "open " + devnode + ": " + std::strerror (errno);
        std::string ignored;
        usb->unbind (ignored);
        return fail (why);
    }
    lastPort = port;
    link = std::make_unique<detail::HidgLink> (
        fd, profile.outputReportLength, model,
        [this] (const bench::Report& report)
        {
            std::lock_guard<std::mutex> heard (lock);
            received.push_back (report);
        },
        readsBeforeStop, onStopped);
    return true;
}

bool GadgetController::unplug (std::string* error)
{
    std::unique_ptr<detail::HidgLink> stopping;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! link)
            return false;
        stopping = std::move (link);
    }
    // Its node closed first: an unbind with the node open corrupts the kernel.
    stopping.reset();
    std::string why;
    bool unbound = false;
    {
        std::lock_guard<std::mutex> guard (lock);
        unbound = usb->unbind (why);
    }
    if (! unbound)
    {
        if (error != nullptr)
            *error = why;
        return false;
    }
    // Outside the lock: the model's listeners may ask about the controller.
    model->onUnplugged();
    return true;
}

bool GadgetController::isPlugged() const
{
    std::lock_guard<std::mutex> guard (lock);
    return link != nullptr;
}

void GadgetController::setRevision (int revision)
{
    std::lock_guard<std::mutex> guard (lock);
    revisionBcd = emulated::bcdOfRevision (revision);
}

void GadgetController::setStopsReadingAfter (int reports, std::function<void()> stopped)
{
    std::lock_guard<std::mutex> guard (lock);
    readsBeforeStop = reports;
    onStopped = std::move (stopped);
}

int GadgetController::port() const
{
    std::lock_guard<std::mutex> guard (lock);
    return lastPort;
}

std::string GadgetController::hidgDevnode() const
{
    std::lock_guard<std::mutex> guard (lock);
    return usb->hidgDevnode();
}

std::vector<bench::Report> GadgetController::receivedReports() const
{
    std::lock_guard<std::mutex> guard (lock);
    return received;
}
} // namespace gadget
