// The state behind the bench's USB side and its device source: plugged
// devices, their interfaces and nodes, and open handles.
#pragma once

#include "bench/Usb.h"

#include "seam/HidHandleRules.h"
#include "seam/HidInterfaceFile.h"
#include "seam/InputReportQueue.h"

#include "standin/win32_standin.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
#include <mutex>
#include <thread>

namespace bench::detail
{
using seam::kStatusCancelled;
using seam::kStatusDeviceNotConnected;
using seam::kStatusPending;
using seam::kStatusSuccess;

class UsbDevice;

// An overlapped write of a report the device did not take.
struct PendingWrite
{
    OVERLAPPED* overlapped;
    DWORD thread;
};

// An open handle to a HID interface.
class HidFile final : public seam::HidInterfaceFile
{
public:
    HidFile (std::shared_ptr<UsbDevice> target, DWORD accessMode, DWORD shareMode, bool overlappedMode);
    ~HidFile() override;

    BOOL read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED overlapped) override;
    BOOL write (LPCVOID buffer, DWORD length, LPDWORD bytesWritten, LPOVERLAPPED overlapped) override;
    BOOL cancel() override;
    DWORD describe (seam::HidDescription& description) override;
    DWORD attributes (HIDD_ATTRIBUTES& attributes) override;

    bool reads() const { return (access & GENERIC_READ) != 0; }

private:
    // A report the device did not take stays with the system.
    BOOL holdUntaken (LPOVERLAPPED record);

public:

    const std::shared_ptr<UsbDevice> device;
    const DWORD access;
    const DWORD share;
    const bool overlapped;

    // Its input reports and pending reads, under the queue's own lock.
    seam::InputReportQueue input;
    // Guarded by the machine's lock.
    std::deque<PendingWrite> pendingWrites;
};

// One plugging of a device: a new one each time something is plugged in.
class UsbDevice
{
public:
    UsbDevice (int portNumber, DeviceProfile deviceProfile);

    const int port;
    const DeviceProfile profile;
    const std::string revision;      // four characters behind "&REV_"
    const std::string path;          // HID interface path
    const std::string usbPath;       // USB device interface path
    const std::shared_ptr<DeviceModel> model;
    std::recursive_mutex modelLock;  // serialises the model's calls

    // Guarded by the machine's lock.
    bool present = true;
    // The class driver has made the HID interface: it is listed and opens.
    bool hidInterfaceReady = false;
    std::vector<HidFile*> files;
    std::vector<Report> received;
};

struct DeviceNode
{
    DWORD devInst = 0;
    int port = -1;          // -1: a node of no port (added as absent)
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int role = 0;           // which of a device's nodes
    std::vector<std::string> hardwareIds;
    bool present = false;
};

class UsbMachine
{
public:
    static UsbMachine& instance();

    std::mutex lock;
    std::condition_variable deviceLeft;    // for writes of untaken reports on handles opened without overlapping

    // Guarded by `lock`.
    std::map<int, std::shared_ptr<UsbDevice>> plugged;
    std::map<int, std::shared_ptr<UsbDevice>> lastOnPort;
    std::vector<std::string> interfacePaths; // every HID interface path, in order of first appearance
    std::vector<DeviceNode> nodes;
    DWORD nextDevInst = 1;
    bool listFails = false;
    std::optional<std::vector<ArrivalStep>> arrivalOrder; // none: the default sequence
    size_t abandonedReadCount = 0;
    size_t abandonedWriteCount = 0;

    // Called with `lock` held. The plugged device whose HID interface is at `path`, once that interface is made.
    std::shared_ptr<UsbDevice> presentDeviceAt (const std::string& path) const;
    void deliverLocked (UsbDevice& device, const unsigned char* report, size_t length);
    void failPendingLocked (UsbDevice& device);

    void deliver (const std::shared_ptr<UsbDevice>& device, const unsigned char* report, size_t length);
    void deliverAt (std::weak_ptr<UsbDevice> device, std::chrono::steady_clock::time_point due, Report report);
    void clearTimers();

private:
    UsbMachine() = default;
    void runTimers();

    struct Timed
    {
        std::chrono::steady_clock::time_point due;
        uint64_t sequence;
        std::weak_ptr<UsbDevice> device;
        Report report;
    };
    std::mutex timerLock;
    std::condition_variable timerChanged;
    std::vector<Timed> timers;
    uint64_t timerSequence = 0;
    std::unique_ptr<std::thread> timerThread;
};

// The sink a model answers through.
class DeviceSink final : public InputSink
{
public:
    explicit DeviceSink (std::shared_ptr<UsbDevice> target) : device (std::move (target)) {}
    void deliver (const unsigned char* report, size_t length) override;
    void deliverAfter (std::chrono::milliseconds delay, Report report) override;
    void deliverAt (std::chrono::steady_clock::time_point due, Report report) override;

private:
    std::shared_ptr<UsbDevice> device;
};

std::string lowerCase (std::string text);
std::string interfacePathFor (int port, uint16_t vendorId, uint16_t productId);
} // namespace bench::detail
