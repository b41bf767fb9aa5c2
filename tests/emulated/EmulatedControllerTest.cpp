// The emulated controller on its own, before any device source of ours
// reads it: what libudev lists, what the hidraw node answers to ioctls,
// reads and writes, and the uevents of plugging and unplugging.
#include "emulated/EmulatedController.h"
#include "emulated/MirrorModel.h"
#include "emulated/TestBed.h"

#include "bench/ControllerModel.h"

#include <gtest/gtest.h>

#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using emulated::EmulatedController;
using emulated::MirrorModel;
using emulated::TestBed;

namespace
{
constexpr int kAnswerLimitMs = 10000; // a guard against hanging, never a speed target
constexpr size_t kWrittenReport = 65;  // report ID 0, then 64 bytes
constexpr size_t kReadReport = 64;     // a device without report IDs: no ID byte

bench::Report reportMarked (unsigned char mark)
{
    bench::Report report (kWrittenReport, 0);
    for (size_t i = 1; i < report.size(); ++i)
        report[i] = static_cast<unsigned char> (mark + i);
    return report;
}

class Fd
{
public:
    explicit Fd (int descriptor) : fd (descriptor) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Fd (const Fd&) = delete;
    Fd& operator= (const Fd&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

bool readable (int fd, int limitMs)
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll (&p, 1, limitMs) == 1 && (p.revents & POLLIN) != 0;
}

// The next input report on the node; empty if none came within the limit.
bench::Report readReport (int fd, int limitMs = kAnswerLimitMs)
{
    if (! readable (fd, limitMs))
        return {};
    bench::Report report (kReadReport);
    const ssize_t n = ::read (fd, report.data(), report.size());
    report.resize (size_t (std::max<ssize_t> (n, 0)));
    return report;
}

bool becomesTrue (const std::function<bool()>& done)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds (kAnswerLimitMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

bool writeAll (int fd, const unsigned char* bytes, size_t length)
{
    return ::write (fd, bytes, length) == ssize_t (length);
}

struct Udev
{
    udev* handle = udev_new();
    ~Udev() { udev_unref (handle); }
};

struct Listed
{
    std::string syspath;
    std::string devnode;
};

std::vector<Listed> listHidraw (udev* u)
{
    std::vector<Listed> result;
    udev_enumerate* enumerate = udev_enumerate_new (u);
    udev_enumerate_add_match_subsystem (enumerate, "hidraw");
    udev_enumerate_scan_devices (enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumerate))
    {
        udev_device* device = udev_device_new_from_syspath (u, udev_list_entry_get_name (entry));
        if (device == nullptr)
            continue;
        const char* node = udev_device_get_devnode (device);
        result.push_back ({ udev_device_get_syspath (device), node != nullptr ? node : "" });
        udev_device_unref (device);
    }
    udev_enumerate_unref (enumerate);
    return result;
}

std::string text (const char* value)
{
    return value != nullptr ? value : "(none)";
}

struct Event
{
    std::string action;
    std::string subsystem;
    std::string syspath;
    bool operator== (const Event& other) const
    {
        return action == other.action && subsystem == other.subsystem && syspath == other.syspath;
    }
};

std::ostream& operator<< (std::ostream& out, const Event& e)
{
    return out << e.action << " " << e.subsystem << " " << e.syspath;
}

// A udev monitor for hidraw nodes and USB devices, as a device source would watch.
class Monitor
{
public:
    explicit Monitor (udev* u) : monitor (udev_monitor_new_from_netlink (u, "udev"))
    {
        udev_monitor_filter_add_match_subsystem_devtype (monitor, "hidraw", nullptr);
        udev_monitor_filter_add_match_subsystem_devtype (monitor, "usb", "usb_device");
        udev_monitor_enable_receiving (monitor);
    }
    ~Monitor() { udev_monitor_unref (monitor); }

    // The next `count` events, fewer if they do not come within the limit.
    std::vector<Event> take (size_t count)
    {
        std::vector<Event> events;
        while (events.size() < count && readable (udev_monitor_get_fd (monitor), kAnswerLimitMs))
            if (udev_device* d = udev_monitor_receive_device (monitor))
            {
                events.push_back ({ text (udev_device_get_action (d)), text (udev_device_get_subsystem (d)),
                                    text (udev_device_get_syspath (d)) });
                udev_device_unref (d);
            }
        return events;
    }

    // Whatever else comes within a short while: nothing, normally.
    std::vector<Event> more (int waitMs = 200)
    {
        std::vector<Event> events;
        while (readable (udev_monitor_get_fd (monitor), waitMs))
            if (udev_device* d = udev_monitor_receive_device (monitor))
            {
                events.push_back ({ text (udev_device_get_action (d)), text (udev_device_get_subsystem (d)),
                                    text (udev_device_get_syspath (d)) });
                udev_device_unref (d);
            }
        return events;
    }

private:
    udev_monitor* monitor;
};

std::vector<unsigned char> fileBytes (const std::string& path)
{
    Fd fd (::open (path.c_str(), O_RDONLY));
    std::vector<unsigned char> bytes (8192);
    const ssize_t n = fd.get() < 0 ? -1 : ::read (fd.get(), bytes.data(), bytes.size());
    bytes.resize (size_t (std::max<ssize_t> (n, 0)));
    return bytes;
}

// Drops the calling thread's power to pass over file permissions, as a
// process of an ordinary user has none. Capabilities are per thread.
bool dropFileAccessOverride()
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (::syscall (SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
        data[capability / 32].effective &= ~(1u << (capability % 32));
    return ::syscall (SYS_capset, &header, data) == 0;
}
} // namespace

class EmulatedControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (TestBed::underWrapper()) << "the test runs under umockdev-wrapper";
    }

    TestBed bed;
    std::shared_ptr<MirrorModel> mirror = std::make_shared<MirrorModel>();
    EmulatedController controller { bed, emulated::controllerProfile (102), mirror };
};

TEST_F (EmulatedControllerTest, ListedWithTheParentsAndAttributesOfAUsbHidDevice)
{
    ASSERT_TRUE (controller.plug (2));
    Udev u;
    const auto listed = listHidraw (u.handle);
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].devnode, "/dev/hidraw0");
    EXPECT_EQ (listed[0].syspath, controller.hidrawSyspath());

    udev_device* hidraw = udev_device_new_from_syspath (u.handle, listed[0].syspath.c_str());
    ASSERT_NE (hidraw, nullptr);
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype (hidraw, "hid", nullptr);
    udev_device* interface = udev_device_get_parent_with_subsystem_devtype (hidraw, "usb", "usb_interface");
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype (hidraw, "usb", "usb_device");
    ASSERT_TRUE (hid != nullptr && interface != nullptr && usb != nullptr);

    const auto profile = emulated::controllerProfile (102);
    char hidId[64];
    std::snprintf (hidId, sizeof hidId, "0003:%08X:%08X", unsigned (profile.vendorId), unsigned (profile.productId));
    EXPECT_EQ (text (udev_device_get_property_value (hid, "HID_ID")), hidId);
    EXPECT_EQ (text (udev_device_get_sysattr_value (interface, "bInterfaceNumber")), "00");
    char vendor[8];
    std::snprintf (vendor, sizeof vendor, "%04x", unsigned (profile.vendorId));
    EXPECT_EQ (text (udev_device_get_sysattr_value (usb, "idVendor")), vendor);
    EXPECT_EQ (text (udev_device_get_sysattr_value (usb, "idProduct")), "000e");
    EXPECT_EQ (text (udev_device_get_sysattr_value (usb, "bcdDevice")), "0102");
    EXPECT_EQ (text (udev_device_get_sysattr_value (usb, "busnum")), "1");
    EXPECT_EQ (text (udev_device_get_sysattr_value (usb, "devpath")), "2");
    EXPECT_EQ (text (udev_device_get_syspath (usb)), controller.usbDeviceSyspath());
    // Binary: read as a file, as sysfs gives it.
    EXPECT_EQ (fileBytes (std::string (udev_device_get_syspath (hid)) + "/report_descriptor"),
               profile.reportDescriptor);
    udev_device_unref (hidraw);
}

TEST_F (EmulatedControllerTest, TheDescriptorDescribes64ByteReportsWithoutIdsOnTheVendorPage)
{
    // Usage page FF00, usage 1, application; 64 bytes in; 64 bytes out; end.
    const std::vector<unsigned char> expected = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95,
        0x40, 0x81, 0x02, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xC0 };
    EXPECT_EQ (emulated::controllerProfile().reportDescriptor, expected);
    EXPECT_EQ (emulated::controllerProfile().outputReportLength, kWrittenReport);
}

TEST_F (EmulatedControllerTest, RevisionsShowAsBinaryCodedDecimal)
{
    for (const auto& [revision, bcd] : { std::pair { 102, 0x0102 }, { 0, 0x0000 }, { 9999, 0x9999 }, { 1030, 0x1030 } })
        EXPECT_EQ (emulated::bcdOfRevision (revision), bcd) << revision;
}

TEST_F (EmulatedControllerTest, TheNodeAnswersTheHidrawIoctls)
{
    ASSERT_TRUE (controller.plug (2));
    Fd node (::open ("/dev/hidraw0", O_RDWR | O_NONBLOCK));
    ASSERT_GE (node.get(), 0) << std::strerror (errno);
    const auto profile = emulated::controllerProfile (102);

    hidraw_devinfo info {};
    ASSERT_EQ (::ioctl (node.get(), HIDIOCGRAWINFO, &info), 0) << std::strerror (errno);
    EXPECT_EQ (info.bustype, BUS_USB);
    EXPECT_EQ (uint16_t (info.vendor), profile.vendorId);
    EXPECT_EQ (uint16_t (info.product), profile.productId);

    int size = 0;
    ASSERT_EQ (::ioctl (node.get(), HIDIOCGRDESCSIZE, &size), 0);
    EXPECT_EQ (size, int (profile.reportDescriptor.size()));

    hidraw_report_descriptor descriptor {};
    descriptor.size = uint32_t (size);
    ASSERT_EQ (::ioctl (node.get(), HIDIOCGRDESC, &descriptor), 0);
    EXPECT_EQ (std::vector<unsigned char> (descriptor.value, descriptor.value + size), profile.reportDescriptor);

    descriptor.size = uint32_t (size + 1);
    EXPECT_EQ (::ioctl (node.get(), HIDIOCGRDESC, &descriptor), -1) << "more than the descriptor has";
    EXPECT_EQ (errno, EINVAL);

    char name[64] {};
    const int named = ::ioctl (node.get(), HIDIOCGRAWNAME (sizeof name), name);
    EXPECT_EQ (named, int (std::strlen (name) + 1));
    EXPECT_STREQ (name, (profile.manufacturer + " " + profile.product).c_str());
    char phys[64] {};
    EXPECT_GT (::ioctl (node.get(), HIDIOCGRAWPHYS (sizeof phys), phys), 0);
    EXPECT_STREQ (phys, "usb-0000:00:14.0-2/input0");

    int version = 0;
    EXPECT_EQ (::ioctl (node.get(), EVIOCGVERSION, &version), -1) << "an ioctl of another driver";
    EXPECT_EQ (errno, ENOTTY);
}

TEST_F (EmulatedControllerTest, AWrittenReportReachesTheModelAndItsAnswerIsRead)
{
    ASSERT_TRUE (controller.plug (2));
    Fd node (::open ("/dev/hidraw0", O_RDWR | O_NONBLOCK));
    ASSERT_GE (node.get(), 0) << std::strerror (errno);
    unsigned char nothing[kReadReport];
    EXPECT_EQ (::read (node.get(), nothing, sizeof nothing), -1) << "nothing to read before the first report";
    EXPECT_EQ (errno, EAGAIN);

    // Every byte value passes unchanged both ways.
    for (const unsigned char mark : { 0x00, 0x40, 0x80, 0xC0 })
    {
        const auto written = reportMarked (mark);
        ASSERT_TRUE (writeAll (node.get(), written.data(), written.size()));
        EXPECT_EQ (readReport (node.get()), MirrorModel::answerTo (written)) << int (mark);
    }
    const auto received = controller.receivedReports();
    ASSERT_EQ (received.size(), 4u);
    EXPECT_EQ (received[3], reportMarked (0xC0)) << "whole, report ID 0 first";
}

TEST_F (EmulatedControllerTest, ReportsAreCutFromTheBytesAsWritten)
{
    ASSERT_TRUE (controller.plug (2));
    Fd writer (::open ("/dev/hidraw0", O_WRONLY));
    Fd reader (::open ("/dev/hidraw0", O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE (writer.get() >= 0 && reader.get() >= 0) << std::strerror (errno);

    // One report in three pieces, then two in one write.
    const auto first = reportMarked (0x10);
    ASSERT_TRUE (writeAll (writer.get(), first.data(), 1));
    ASSERT_TRUE (writeAll (writer.get(), first.data() + 1, 30));
    ASSERT_TRUE (writeAll (writer.get(), first.data() + 31, first.size() - 31));
    bench::Report two = reportMarked (0x20);
    const auto third = reportMarked (0x30);
    two.insert (two.end(), third.begin(), third.end());
    ASSERT_TRUE (writeAll (writer.get(), two.data(), two.size()));

    EXPECT_EQ (readReport (reader.get()), MirrorModel::answerTo (first));
    EXPECT_EQ (readReport (reader.get()), MirrorModel::answerTo (reportMarked (0x20)));
    EXPECT_EQ (readReport (reader.get()), MirrorModel::answerTo (third));
    EXPECT_EQ (controller.receivedReports(), std::vector<bench::Report> ({ first, reportMarked (0x20), third }));
}

TEST_F (EmulatedControllerTest, TheBenchControllerAnswersThroughTheNodeAfterItsLatency)
{
    auto model = std::make_shared<bench::ControllerModel> (102);
    model->setLatency (std::chrono::milliseconds (50));
    EmulatedController q4 (bed, emulated::controllerProfile (102), model);
    ASSERT_TRUE (q4.plug (4));
    Fd node (::open (q4.devnode().c_str(), O_RDWR | O_NONBLOCK));
    ASSERT_GE (node.get(), 0) << std::strerror (errno);

    const auto written = reportMarked (0x00); // no command the controller knows: refused
    ASSERT_TRUE (writeAll (node.get(), written.data(), written.size()));
    const auto answer = readReport (node.get());

    const auto log = model->log();
    ASSERT_GE (log.size(), 2u);
    EXPECT_EQ (log[0].direction, bench::ExchangeRecord::ToController);
    EXPECT_EQ (log[0].bytes, written);
    const auto from = std::find_if (log.begin(), log.end(), [] (const bench::ExchangeRecord& r)
                                    { return r.direction == bench::ExchangeRecord::FromController; });
    ASSERT_NE (from, log.end());
    EXPECT_EQ (from->note, "after 50 ms");
    ASSERT_EQ (answer.size(), kReadReport);
    EXPECT_EQ (answer, bench::Report (from->bytes.begin() + 1, from->bytes.end())) << "the logged answer, without its ID";
    EXPECT_EQ (answer[0], bench::kAnsRefused);
}

TEST_F (EmulatedControllerTest, AnAnswerNotYetDueWhenUnpluggedReachesNoOne)
{
    mirror->setDelay (std::chrono::milliseconds (300));
    ASSERT_TRUE (controller.plug (2));
    {
        Fd node (::open ("/dev/hidraw0", O_RDWR | O_NONBLOCK));
        ASSERT_GE (node.get(), 0);
        const auto written = reportMarked (0x01);
        ASSERT_TRUE (writeAll (node.get(), written.data(), written.size()));
        ASSERT_TRUE (becomesTrue ([&] { return controller.receivedReports().size() == 1; }))
            << "taken before the unplugging";
        ASSERT_TRUE (controller.unplug());
    }
    ASSERT_TRUE (controller.plug (2));
    Fd again (::open (controller.devnode().c_str(), O_RDWR | O_NONBLOCK));
    ASSERT_GE (again.get(), 0);
    EXPECT_EQ (readReport (again.get(), 1000), bench::Report());
}

TEST_F (EmulatedControllerTest, PluggingAndUnpluggingAreSeenByAUdevMonitorInTheKernelsOrder)
{
    Udev u;
    Monitor monitor (u.handle);
    const std::string port2 = std::string (TestBed::kRootHubSyspath) + "/1-2";
    ASSERT_TRUE (controller.plug (2));
    std::string hidraw = controller.hidrawSyspath();
    EXPECT_EQ (monitor.take (2), std::vector<Event> ({ { "add", "usb", port2 }, { "add", "hidraw", hidraw } }));

    Fd held (::open ("/dev/hidraw0", O_RDWR | O_NONBLOCK));
    ASSERT_GE (held.get(), 0);
    ASSERT_TRUE (controller.unplug());
    EXPECT_EQ (monitor.take (2), std::vector<Event> ({ { "remove", "hidraw", hidraw }, { "remove", "usb", port2 } }));
    EXPECT_EQ (monitor.more(), std::vector<Event>());
    EXPECT_TRUE (listHidraw (u.handle).empty());
    EXPECT_NE (::access ("/dev/hidraw0", F_OK), 0) << "the node is gone";
    pollfd p { held.get(), POLLIN, 0 };
    ASSERT_EQ (::poll (&p, 1, kAnswerLimitMs), 1);
    EXPECT_NE (p.revents & POLLHUP, 0) << "an open node hangs up";
    unsigned char byte = 0;
    EXPECT_LE (::read (held.get(), &byte, 1), 0);
    EXPECT_FALSE (controller.unplug()) << "not plugged";

    // Again on the same port, then on another: a new node name each time.
    struct Plugging
    {
        int port;
        const char* devnode;
    };
    controller.setRevision (103);
    for (const auto& [port, devnode] : { Plugging { 2, "/dev/hidraw1" }, Plugging { 3, "/dev/hidraw2" } })
    {
        SCOPED_TRACE (port);
        ASSERT_TRUE (controller.plug (port));
        const std::string usb = std::string (TestBed::kRootHubSyspath) + "/1-" + std::to_string (port);
        hidraw = controller.hidrawSyspath();
        EXPECT_EQ (monitor.take (2), std::vector<Event> ({ { "add", "usb", usb }, { "add", "hidraw", hidraw } }));
        const auto listed = listHidraw (u.handle);
        ASSERT_EQ (listed.size(), 1u);
        EXPECT_EQ (listed[0].devnode, devnode);
        EXPECT_EQ (controller.usbDeviceSyspath(), usb);
        EXPECT_EQ (fileBytes (usb + "/bcdDevice"), std::vector<unsigned char> ({ '0', '1', '0', '3' }));
        EXPECT_EQ (fileBytes (usb + "/devpath"), std::vector<unsigned char> ({ uint8_t ('0' + port) }));

        Fd node (::open (devnode, O_RDWR | O_NONBLOCK));
        const auto written = reportMarked (uint8_t (port));
        ASSERT_TRUE (writeAll (node.get(), written.data(), written.size()));
        EXPECT_EQ (readReport (node.get()), MirrorModel::answerTo (written)) << "the model answers on the new node";
        ASSERT_TRUE (controller.unplug());
        EXPECT_EQ (monitor.take (2), std::vector<Event> ({ { "remove", "hidraw", hidraw }, { "remove", "usb", usb } }));
    }
    EXPECT_FALSE (controller.plug (0)) << "no port 0";
}

TEST_F (EmulatedControllerTest, AMonitorThatFallsBehindIsWaitedForNotOverrun)
{
    // Its queue holds ten events; five pluggings send it twenty (a hidraw
    // node and a USB device each way). It reads only while the test bed
    // waits for it.
    Udev u;
    Monitor behind (u.handle);
    std::vector<Event> seen;
    bed.setWaitHook ([&]
    {
        const auto events = behind.more (0);
        seen.insert (seen.end(), events.begin(), events.end());
    });
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round)
    {
        ASSERT_TRUE (controller.plug (2));
        ASSERT_TRUE (controller.unplug());
    }
    bed.setWaitHook (nullptr);
    const auto rest = behind.more();
    seen.insert (seen.end(), rest.begin(), rest.end());
    ASSERT_EQ (seen.size(), size_t (4 * kRounds)) << "none lost";
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ (seen[i].action, (i % 4) < 2 ? "add" : "remove") << i;
}

TEST_F (EmulatedControllerTest, AnUnreadableNodeRefusesAnOrdinaryProcess)
{
    controller.setNodeMode (0);
    ASSERT_TRUE (controller.plug (2));
    int openError = 0;
    bool dropped = false;
    std::thread user ([&]
    {
        dropped = dropFileAccessOverride();
        const int fd = ::open ("/dev/hidraw0", O_RDWR | O_NONBLOCK);
        openError = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close (fd);
    });
    user.join();
    ASSERT_TRUE (dropped);
    EXPECT_EQ (openError, EACCES);
    Fd root (::open ("/dev/hidraw0", O_RDWR | O_NONBLOCK));
    EXPECT_GE (root.get(), 0) << "the mode, not the node, refused: with the override it opens";
    EXPECT_EQ (listHidraw (Udev().handle).size(), 1u) << "still listed";
}

// Wine's device host is a session leader and opens the node without
// O_NOCTTY. A hidraw node is no terminal, so unplugging only makes its reads
// fail; the pty behind the emulated one must not become the opener's
// controlling terminal, whose hang-up would kill it with SIGHUP.
TEST_F (EmulatedControllerTest, ASessionLeaderThatOpensTheNodeOutlivesTheUnplugging)
{
    ASSERT_TRUE (controller.plug (2));
    // The child makes raw system calls only: it is a copy of a process with
    // threads and the preload, whose wrappers take locks.
    const std::string node = bed.rootDirectory() + controller.devnode();
    int opened[2];
    int unplugged[2];
    ASSERT_EQ (::pipe2 (opened, O_CLOEXEC), 0);
    ASSERT_EQ (::pipe2 (unplugged, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Only the two pipes stay, on 0 and 1: a copy of the node's master
        // would keep it from hanging up, one of a pipe's other end from ending.
        ::syscall (SYS_dup3, unplugged[0], 0, 0);
        ::syscall (SYS_dup3, opened[1], 1, 0);
        ::syscall (SYS_close_range, 3, ~0U, 0);
        char state = 0;
        if (::syscall (SYS_setsid) >= 0)
        {
            const long fd = ::syscall (SYS_openat, AT_FDCWD, node.c_str(), O_RDWR);
            if (fd >= 0)
            {
                state = 1;
                ::syscall (SYS_write, 1, &state, 1);
                ::syscall (SYS_read, 0, &state, 1);
                unsigned char report[64];
                const long n = ::syscall (SYS_read, fd, report, sizeof report);
                ::syscall (SYS_exit_group, n <= 0 ? 0 : 3); // the read must fail or end
            }
        }
        ::syscall (SYS_write, 1, &state, 1);
        ::syscall (SYS_exit_group, 2);
    }
    ::close (opened[1]);
    ::close (unplugged[0]);
    char state = 0;
    EXPECT_EQ (::read (opened[0], &state, 1), 1);
    EXPECT_EQ (state, 1) << "the child opened the node as a session leader";
    EXPECT_TRUE (controller.unplug());
    ::close (unplugged[1]);
    ::close (opened[0]);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_FALSE (WIFSIGNALED (status)) << "killed by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "3: the node still gave a report after the unplugging";
}

TEST_F (EmulatedControllerTest, PluggingTwiceOrIntoNoPortIsRefused)
{
    std::string error;
    EXPECT_FALSE (controller.plug (128, &error));
    EXPECT_EQ (error, "no port 128");
    ASSERT_TRUE (controller.plug (2));
    EXPECT_FALSE (controller.plug (3, &error));
    EXPECT_EQ (error, "plugged already");
    EXPECT_EQ (controller.port(), 2);
}
