#include "emulated/TestBed.h"

#include "HidrawIoctls.h"

#include <umockdev.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace emulated
{
namespace
{
constexpr const char* kPreloadLibrary = "libumockdev-preload";
// The root hub of bus 1, as a USB 2 host controller shows it.
constexpr const char* kRootHubDescription =
    "P: /devices/pci0000:00/0000:00:14.0/usb1\n"
    "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: PRODUCT=1d6b/2/618\n"
    "A: idVendor=1d6b\nA: idProduct=0002\nA: bcdDevice=0618\nA: busnum=1\nA: devnum=1\nA: devpath=0\n"
    "A: bNumInterfaces= 1\nA: product=Host Controller\n";
constexpr int kFirstHidInstance = 1;
constexpr int kFirstPortDeviceNumber = 2; // the root hub has 1
// umockdev names the socket of each udev monitor in the test bed's folder
// after the monitor's descriptor: "event<fd>".
constexpr const char* kMonitorSocketPrefix = "event";
constexpr int kRoomLookMs = 10;
// Far beyond what a monitor that reads takes; then the uevent goes all the
// same, and umockdev says which monitor had no room.
constexpr std::chrono::seconds kRoomLimit { 30 };

std::string baseName (const std::string& path)
{
    return path.substr (path.find_last_of ('/') + 1);
}

// A monitor's socket that is full reads as not writable to a socket
// connected to it; one that is gone refuses the connection and needs no room.
bool hasRoom (const std::string& socketPath, int waitMs)
{
    const int probe = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return true;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf (address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    bool room = true;
    if (::connect (probe, reinterpret_cast<const sockaddr*> (&address), sizeof address) == 0)
    {
        pollfd p { probe, POLLOUT, 0 };
        room = ::poll (&p, 1, waitMs) == 1 && (p.revents & POLLOUT) != 0;
    }
    ::close (probe);
    return room;
}
} // namespace

struct TestBed::Bed
{
    // The test bed answers ioctls on a worker thread of its own, with its
    // own GLib main context: nothing here has to run a main loop.
    UMockdevTestbed* testbed = umockdev_testbed_new();
    std::string failure; // why the root hub is missing
    std::function<void()> waitHook;
    int hidrawNumber = 0;
    int hidInstance = kFirstHidInstance;
    int usbDeviceNumber = kFirstPortDeviceNumber;

    ~Bed() { g_object_unref (testbed); }
};

TestBed::TestBed() : bed (std::make_unique<Bed>())
{
    addDevices (kRootHubDescription, bed->failure);
}

TestBed::~TestBed() = default;

bool TestBed::underWrapper()
{
    // umockdev_in_mock_environment() answers false until a test bed exists.
    const char* preload = std::getenv ("LD_PRELOAD");
    return preload != nullptr && std::strstr (preload, kPreloadLibrary) != nullptr;
}

std::string TestBed::rootDirectory() const
{
    gchar* root = umockdev_testbed_get_root_dir (bed->testbed);
    std::string result = root;
    g_free (root);
    return result;
}

bool TestBed::addDevices (const std::string& description, std::string& error)
{
    waitForMonitorsRoom();
    GError* failure = nullptr;
    if (umockdev_testbed_add_from_string (bed->testbed, description.c_str(), &failure))
        return true;
    error = failure->message;
    g_error_free (failure);
    return false;
}

void TestBed::uevent (const std::string& syspath, const char* action)
{
    waitForMonitorsRoom();
    umockdev_testbed_uevent (bed->testbed, syspath.c_str(), action);
}

void TestBed::setWaitHook (std::function<void()> hook)
{
    bed->waitHook = std::move (hook);
}

void TestBed::waitForMonitorsRoom()
{
    const std::string root = rootDirectory();
    std::vector<std::string> sockets;
    if (DIR* folder = ::opendir (root.c_str()))
    {
        while (const dirent* entry = ::readdir (folder))
            if (std::strncmp (entry->d_name, kMonitorSocketPrefix, std::strlen (kMonitorSocketPrefix)) == 0)
                sockets.push_back (root + "/" + entry->d_name);
        ::closedir (folder);
    }
    const auto limit = std::chrono::steady_clock::now() + kRoomLimit;
    for (const auto& socket : sockets)
        while (! hasRoom (socket, kRoomLookMs) && std::chrono::steady_clock::now() < limit)
            if (bed->waitHook)
                bed->waitHook();
}

void TestBed::hideFromListings (const std::string& syspath, const std::string& subsystem)
{
    const std::string root = rootDirectory();
    const std::string name = baseName (syspath);
    ::unlink ((root + "/sys/class/" + subsystem + "/" + name).c_str());
    ::unlink ((root + "/sys/bus/" + subsystem + "/devices/" + name).c_str());
}

void TestBed::removeDevice (const std::string& syspath)
{
    umockdev_testbed_remove_device (bed->testbed, syspath.c_str());
}

void TestBed::removeNode (const std::string& devnode)
{
    ::unlink ((rootDirectory() + devnode).c_str());
}

bool TestBed::answerHidrawIoctls (const std::string& devnode, const HidrawProfile& profile, const std::string& phys,
                                  std::string& error)
{
    UMockdevIoctlBase* handler = detail::newHidrawIoctlHandler (profile, phys);
    GError* failure = nullptr;
    const bool attached = umockdev_testbed_attach_ioctl (bed->testbed, devnode.c_str(), handler, &failure);
    g_object_unref (handler);
    if (attached)
        return true;
    error = failure->message;
    g_error_free (failure);
    return false;
}

int TestBed::takeNodeMaster (const std::string& devnode)
{
    return umockdev_testbed_get_dev_fd (bed->testbed, devnode.c_str());
}

int TestBed::nextHidrawNumber() { return bed->hidrawNumber++; }

int TestBed::nextHidInstance() { return bed->hidInstance++; }

int TestBed::nextUsbDeviceNumber() { return bed->usbDeviceNumber++; }

const char* const TestBed::kRootHubSyspath = "/sys/devices/pci0000:00/0000:00:14.0/usb1";

bool TestBed::ready (std::string& error) const
{
    error = bed->failure;
    return bed->failure.empty();
}
} // namespace emulated
