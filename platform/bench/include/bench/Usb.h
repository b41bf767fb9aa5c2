// The simulated PC's USB side, for tests in the same process: controllers
// and other HID devices plugged into ports, the device nodes with their
// hardware IDs, the HID interfaces the stand-in lists and opens, and the
// device-change broadcasts that plugging and unplugging cause.
//
// Every function may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#define BENCH_API __attribute__ ((visibility ("default")))

namespace bench
{
// One HID report, report ID first.
using Report = std::vector<unsigned char>;

// Where a device model puts the input reports it answers with. Each report
// reaches every handle of the device that is open for reading; a handle
// without a pending read keeps it in its own small queue.
class BENCH_API InputSink
{
public:
    virtual ~InputSink() = default;
    virtual void deliver (const unsigned char* report, size_t length) = 0;
    // Delivers from the bench's timer thread once `delay` has passed; the
    // report is dropped if the device is unplugged before then.
    virtual void deliverAfter (std::chrono::milliseconds delay, Report report) = 0;
    // As deliverAfter, at a moment of the steady clock. A sink that keeps
    // time in milliseconds only gets the delay rounded up to them.
    virtual void deliverAt (std::chrono::steady_clock::time_point due, Report report);
};

// The behaviour of a plugged device. Calls to one device's model never
// overlap; they run on the thread that wrote to the device or unplugged it.
class BENCH_API DeviceModel
{
public:
    virtual ~DeviceModel() = default;
    // Whether the device reads this output report from its endpoint, asked
    // before onOutputReport. A report it does not take never reaches
    // onOutputReport and stays with the system: an overlapped write stays
    // pending until the issuing thread cancels it, its handle is closed or
    // the device is unplugged; a synchronous write blocks until the device is
    // unplugged.
    virtual bool takesReport (const unsigned char* report, size_t length)
    {
        (void) report;
        (void) length;
        return true;
    }
    // The same for the next output report, before its bytes exist: asked by
    // a transport that must stop the host's writes before the answer to this
    // report goes out (an emulated node). A model that can tell only from a
    // report's bytes says yes.
    virtual bool takesNextReport() { return true; }
    // One output report as WriteFile passed it: OutputReportByteLength bytes,
    // report ID first.
    virtual void onOutputReport (const unsigned char* report, size_t length, InputSink& sink) = 0;
    // The device left the machine; nothing more reaches its handles.
    virtual void onUnplugged() {}
};

// Answers every output report with the same input report.
class BENCH_API FixedAnswerModel final : public DeviceModel
{
public:
    explicit FixedAnswerModel (Report answer);
    void onOutputReport (const unsigned char* report, size_t length, InputSink& sink) override;
    const Report answer;
};

// The input report of the default model: report ID 0, then 0xF8 0x00 and
// zeros to the report's length.
BENCH_API Report defaultAnswer();

struct ValueCapability
{
    uint16_t bitSize = 8;
    uint16_t reportCount = 64;
};

struct DeviceProfile
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int revision = 0;            // four decimal digits behind "&REV_" (102 gives "0102")
    std::string revisionText;    // when not empty, the four characters behind "&REV_" as given
    uint16_t inputReportLength = 65;
    uint16_t outputReportLength = 65;
    std::vector<ValueCapability> inputValues { ValueCapability {} };
    bool refusesPreparsedData = false; // the interface opens, but the driver describes nothing
    std::shared_ptr<DeviceModel> model; // none: a FixedAnswerModel with defaultAnswer()
};

// The controller: the configured vendor A, product 000E, 64-byte reports
// behind report ID 0.
BENCH_API uint16_t controllerVendorId();
BENCH_API DeviceProfile controllerProfile (int revision = 102);

// Plugs a device into a port; false when the port is taken. The same port
// gives the same interface path and device nodes, another port new ones.
BENCH_API bool plug (int port, DeviceProfile profile);
BENCH_API bool plugController (int port, int revision = 102, std::shared_ptr<DeviceModel> model = nullptr);
// False when nothing is plugged into the port.
BENCH_API bool unplug (int port);

// The steps of a device's arrival that the system tells the windows of,
// in no order that Windows promises.
enum class ArrivalStep
{
    nodesChanged, // DBT_DEVNODES_CHANGED to every window
    usbInterface, // DBT_DEVICEARRIVAL of the USB device interface
    hidInterface  // the HID interface is made, then DBT_DEVICEARRIVAL of it
};
// The order in which plugging tells them; the USB device and its nodes are
// there before the first step. Each step is answered by every window (see
// seam/DeviceBroadcasts.h) before the next is taken. False, changing
// nothing, unless the order has each interface's step exactly once. No
// order (the default, and after reset): node changes, the USB interface,
// the HID interface made, node changes, the HID interface, each broadcast
// queued without waiting for an answer.
BENCH_API bool setArrivalOrder (std::optional<std::vector<ArrivalStep>> order);

struct PluggedDevice
{
    int port = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string revision;      // the four characters behind "&REV_"
    std::string interfacePath; // the HID interface path as SetupAPI lists it
};
BENCH_API std::vector<PluggedDevice> plugged();

// The HID interface path of a device with these IDs on this port.
BENCH_API std::string interfacePath (int port, uint16_t vendorId, uint16_t productId);

// Every output report that the device now (or last) on the port received, in order.
BENCH_API std::vector<Report> receivedReports (int port);
// Sends an input report from the device on the port, as if it had spoken
// unasked; false when nothing is plugged there.
BENCH_API bool sendInputReport (int port, const Report& report);
// Handles open to the device on the port.
BENCH_API size_t openHandles (int port);

// A device node that the system lists but that is not present.
BENCH_API void addAbsentNode (const std::vector<std::string>& hardwareIds);
// While set, SetupDiGetClassDevsA fails with ERROR_GEN_FAILURE when it lists
// HID interfaces or device nodes.
BENCH_API void setDeviceListFails (bool fails);
// Reads that were still pending when their handle was closed: the caller
// left the system a buffer and an overlapped record to complete into.
BENCH_API size_t abandonedReads();
// The same for writes: overlapped writes of reports the device did not take
// that were still pending when their handle was closed.
BENCH_API size_t abandonedWrites();
// Writes pending now on every handle of the device on the port, reports the
// device has not taken.
BENCH_API size_t pendingWrites (int port);

// Empties the machine: nothing plugged, no nodes, no records, the default
// arrival order. Pending reads fail as on unplugging; no broadcasts are sent.
BENCH_API void reset();
} // namespace bench
