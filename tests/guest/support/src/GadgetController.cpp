#include "gadget/GadgetController.h"

#include "gadget/UsbGadget.h"

#include "HidgLink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <glob.h>
#include <thread>
#include <unistd.h>

namespace gadget
{
namespace
{
// How long the gadget's node may take to show in /dev after the bind.
constexpr auto kNodeWait = std::chrono::seconds (10);
constexpr auto kNodeLook = std::chrono::milliseconds (10);

// How long the host may take to enumerate the device once bound, on an
// emulated CPU.
constexpr auto kHostWait = std::chrono::seconds (30);
constexpr const char* kUdevDaemonControl = "/run/udev/control";

std::string readLine (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}

// The host's hidraw node for the device on the port's bus, once udev's
// daemon (if one runs) has taken it in: its syspath, or empty.
std::string hostNodeOnPort (int port)
{
    const std::string pattern = "/sys/devices/platform/dummy_hcd." + std::to_string (port - 1)
                                + "/usb*/*-1/*-1:1.0/*/hidraw/hidraw*";
    glob_t found {};
    std::string node;
    if (::glob (pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0)
        node = found.gl_pathv[0];
    ::globfree (&found);
    if (node.empty() || ::access (kUdevDaemonControl, F_OK) != 0)
        return node;
    const std::string numbers = readLine (node + "/dev");
    return ! numbers.empty() && ::access (("/run/udev/data/c" + numbers).c_str(), F_OK) == 0 ? node : std::string();
}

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
    // Plugged in means the host has it, as for a user who plugs the
    // controller in and then starts the program: the kernel enumerates the
    // device on its own time, after the bind.
    const auto deadline = std::chrono::steady_clock::now() + kHostWait;
    while (hostNodeOnPort (port).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (kNodeLook);
    if (hostNodeOnPort (port).empty())
    {
        ::close (fd); // before the unbind
        std::string ignored;
        usb->unbind (ignored);
        return fail ("the host did not take the device in within 30 s");
    }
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
    // The host drops the device in its own time; once its node is gone a
    // plug on the same port cannot be mistaken for the one before.
    const auto deadline = std::chrono::steady_clock::now() + kHostWait;
    while (! hostNodeOnPort (port()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (kNodeLook);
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
