#include "HotplugMonitor.h"

#include "KnownInterfaces.h"
#include "HidrawNodes.h"

#include "seam/DeviceBroadcasts.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace host
{
namespace
{
// Where a running udev daemon listens; without it only the kernel's events come.
constexpr char kUdevDaemonControl[] = "/run/udev/control";
constexpr char kHidrawSubsystem[] = "hidraw";
} // namespace

std::unique_ptr<HotplugMonitor> HotplugMonitor::start()
{
    UdevContext context (udev_new());
    if (! context)
        return nullptr;
    const char* source = ::access (kUdevDaemonControl, F_OK) == 0 ? "udev" : "kernel";
    UdevMonitor monitor (udev_monitor_new_from_netlink (context.get(), source));
    if (! monitor || udev_monitor_filter_add_match_subsystem_devtype (monitor.get(), kHidrawSubsystem, nullptr) < 0
        || udev_monitor_enable_receiving (monitor.get()) < 0)
        return nullptr;
    UniqueFd wake (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (! wake.valid())
        return nullptr;
    try
    {
        return std::make_unique<HotplugMonitor> (std::move (context), std::move (monitor), std::move (wake));
    }
    catch (const std::system_error&)
    {
        return nullptr; // no thread to watch with
    }
}

HotplugMonitor::HotplugMonitor (UdevContext udevContext, UdevMonitor udevMonitor, UniqueFd wakeFd)
    : context (std::move (udevContext)), monitor (std::move (udevMonitor)), wake (std::move (wakeFd)),
      thread ([this] { run(); })
{
    threadStarted (*this);
}

HotplugMonitor::~HotplugMonitor()
{
    threadEnding (*this);
    stopThread();
}

void HotplugMonitor::stopThread()
{
    std::lock_guard<std::mutex> guard (joining);
    if (! thread.joinable())
        return;
    const uint64_t one = 1;
    while (::write (wake.get(), &one, sizeof one) < 0 && errno == EINTR)
        ;
    thread.join();
}

void HotplugMonitor::run()
{
    const int events = udev_monitor_get_fd (monitor.get());
    for (;;)
    {
        pollfd waits[2] = { { events, POLLIN, 0 }, { wake.get(), POLLIN, 0 } };
        if (::poll (waits, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents != 0)
            return; // asked to stop
        if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0)
            return; // the event source is gone: no more plugs to see
        if ((waits[0].revents & POLLIN) == 0)
            continue;
        // The socket does not block: take every event that is there.
        while (UdevDevice device { udev_monitor_receive_device (monitor.get()) })
            onEvent (*device);
    }
}

void HotplugMonitor::onEvent (udev_device& device)
{
    const char* action = udev_device_get_action (&device);
    if (action == nullptr)
        return;
    if (std::strcmp (action, "add") == 0)
    {
        if (const auto node = describeHidrawNode (device))
        {
            const auto paths = KnownInterfaces::instance().arrived (*node);
            seam::announceArrival (paths.usb, paths.hid);
        }
    }
    else if (std::strcmp (action, "remove") == 0)
    {
        // Its sysfs directory is gone by now: what it was is in the registry.
        const char* syspath = udev_device_get_syspath (&device);
        if (syspath == nullptr)
            return;
        if (const auto paths = KnownInterfaces::instance().departed (syspath))
            seam::announceRemoval (paths->hid, paths->usb);
    }
}
} // namespace host
