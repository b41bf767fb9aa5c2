#include "emulated/TestBed.h"

#include "HidrawIoctls.h"

#include <umockdev.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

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

std::string baseName (const std::string& path)
{
    return path.substr (path.find_last_of ('/') + 1);
}
} // namespace

struct TestBed::Bed
{
    // The test bed answers ioctls on a worker thread of its own, with its
    // own GLib main context: nothing here has to run a main loop.
    UMockdevTestbed* testbed = umockdev_testbed_new();
    std::string failure; // why the root hub is missing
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
    GError* failure = nullptr;
    if (umockdev_testbed_add_from_string (bed->testbed, description.c_str(), &failure))
        return true;
    error = failure->message;
    g_error_free (failure);
    return false;
}

void TestBed::uevent (const std::string& syspath, const char* action)
{
    umockdev_testbed_uevent (bed->testbed, syspath.c_str(), action);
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
