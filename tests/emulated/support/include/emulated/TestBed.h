// The emulated machine's sysfs and /dev, made by umockdev: the process must
// run under umockdev-wrapper (its preload library), which sends the
// process's own and its children's udev, sysfs and /dev calls here.
//
// One test bed per process at a time: it is named to the preload through
// the process environment. Controllers plugged into it (EmulatedController)
// must be gone before it is.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace emulated
{
struct HidrawProfile;

class TestBed
{
public:
    TestBed();
    ~TestBed();

    TestBed (const TestBed&) = delete;
    TestBed& operator= (const TestBed&) = delete;

    // Whether the process runs with umockdev's preload library.
    static bool underWrapper();

    // The folder that stands for / to the preload (it holds sys/ and dev/).
    std::string rootDirectory() const;

    // Adds devices from umockdev's description text, parents first; each
    // sends its "add" uevent. False, with the reason in `error`, otherwise.
    bool addDevices (const std::string& description, std::string& error);
    // A uevent for a device that is still in sysfs ("/sys/devices/...").
    void uevent (const std::string& syspath, const char* action);

    // A uevent goes to every udev monitor in the processes on the test bed;
    // umockdev ends the whole process when one of them has no room left
    // for it. So each waits until every monitor has room, running `hook`
    // between looks: a test whose own thread holds a monitor up (by not
    // pumping the messages a monitor's thread sends it) pumps them there.
    // Set from the thread that plugs and unplugs.
    void setWaitHook (std::function<void()> hook);
    // Takes a device out of the subsystem and bus listings while its folder
    // stays for the uevent.
    void hideFromListings (const std::string& syspath, const std::string& subsystem);
    void removeDevice (const std::string& syspath);
    // Removes a node from /dev, as udev does once its device is gone.
    void removeNode (const std::string& devnode);

    // Answers the HIDIOC* ioctls of the node (made or not yet) from the
    // profile; `phys` is what HIDIOCGRAWPHYS names.
    bool answerHidrawIoctls (const std::string& devnode, const HidrawProfile& profile, const std::string& phys,
                             std::string& error);
    // The master side of the node's pty, or -1. The caller owns it from then on.
    int takeNodeMaster (const std::string& devnode);

    // Names the kernel would hand out, never the same twice within a test
    // bed (umockdev cannot make a node again under a name it had).
    int nextHidrawNumber();
    int nextHidInstance();
    int nextUsbDeviceNumber();

    // The root hub of bus 1, which the ports hang off, is there from the
    // start, as on a machine that has booted. False, with the reason in
    // `error`, when the test bed could not make it.
    bool ready (std::string& error) const;
    static const char* const kRootHubSyspath;

private:
    void waitForMonitorsRoom();

    struct Bed;
    std::unique_ptr<Bed> bed;
};
} // namespace emulated
