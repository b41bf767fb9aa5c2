// Watches the host's hidraw nodes come and go (udev's netlink events, or the
// kernel's where no udev daemon runs) and tells the process's windows, as
// Windows does on a plug and an unplug.
#pragma once

#include "ThreadsAtUnload.h"
#include "Udev.h"
#include "UniqueFd.h"

#include <memory>
#include <mutex>
#include <thread>

namespace host
{
class HotplugMonitor final : public StoppableThread
{
public:
    // Watching from now on; null when no event source could be opened.
    static std::unique_ptr<HotplugMonitor> start();

    HotplugMonitor (UdevContext context, UdevMonitor monitor, UniqueFd wake);
    ~HotplugMonitor() override;
    HotplugMonitor (const HotplugMonitor&) = delete;
    HotplugMonitor& operator= (const HotplugMonitor&) = delete;

    void stopThread() override;

private:
    void run();
    void onEvent (udev_device& device);

    const UdevContext context;
    const UdevMonitor monitor;
    const UniqueFd wake; // an eventfd: written to stop the thread
    std::mutex joining;
    std::thread thread; // last: it starts once everything it uses is there
};
} // namespace host
