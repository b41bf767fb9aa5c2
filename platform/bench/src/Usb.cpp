// The bench's USB API: plugging, unplugging, device nodes and records.
#include "UsbMachine.h"

#include "seam/DeviceBroadcasts.h"
#include "seam/DeviceSource.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#ifndef BENCH_CONTROLLER_VENDOR
#  define BENCH_CONTROLLER_VENDOR 0x1CE7
#endif
#ifndef BENCH_CONTROLLER_PRODUCT
#  define BENCH_CONTROLLER_PRODUCT 0x000E
#endif

namespace bench
{
using detail::UsbDevice;
using detail::UsbMachine;

namespace
{
// Every entry of the USB side goes through here: from the first on, the
// process's device calls see the bench.
UsbMachine& machineInUse()
{
    seam::benchInUse();
    return UsbMachine::instance();
}

constexpr uint16_t kControllerProductId = BENCH_CONTROLLER_PRODUCT;

enum NodeRole
{
    usbDeviceNode,
    usbInterfaceNode,
    hidNode
};

std::vector<std::string> hardwareIdsFor (NodeRole role, const UsbDevice& device)
{
    char base[64];
    const char* bus = role == hidNode ? "HID" : "USB";
    std::snprintf (base, sizeof base, "%s\\VID_%04X&PID_%04X", bus, device.profile.vendorId, device.profile.productId);
    const std::string withRevision = std::string (base) + "&REV_" + device.revision;
    switch (role)
    {
        case usbDeviceNode: return { withRevision, base };
        case usbInterfaceNode: return { withRevision + "&MI_00", std::string (base) + "&MI_00" };
        case hidNode: return { withRevision, base, "HID_DEVICE_UP:FF00_U:0001", "HID_DEVICE" };
    }
    return {};
}

// Called with the machine's lock held: the device's nodes of these roles
// become present, created on the first plugging into this port.
void showNodes (UsbMachine& machine, const UsbDevice& device, std::initializer_list<NodeRole> roles)
{
    for (NodeRole role : roles)
    {
        auto node = std::find_if (machine.nodes.begin(), machine.nodes.end(), [&] (const detail::DeviceNode& n)
                                  { return n.port == device.port && n.vendorId == device.profile.vendorId
                                           && n.productId == device.profile.productId && n.role == role; });
        if (node == machine.nodes.end())
        {
            detail::DeviceNode created;
            created.devInst = machine.nextDevInst++;
            created.port = device.port;
            created.vendorId = device.profile.vendorId;
            created.productId = device.profile.productId;
            created.role = role;
            machine.nodes.push_back (created);
            node = machine.nodes.end() - 1;
        }
        node->hardwareIds = hardwareIdsFor (role, device);
        node->present = true;
    }
}

void hideNodes (UsbMachine& machine, const UsbDevice& device)
{
    for (auto& node : machine.nodes)
        if (node.port == device.port && node.vendorId == device.profile.vendorId && node.productId == device.profile.productId)
            node.present = false;
}
} // namespace

void InputSink::deliverAt (std::chrono::steady_clock::time_point due, Report report)
{
    const auto delay = std::chrono::ceil<std::chrono::milliseconds> (due - std::chrono::steady_clock::now());
    deliverAfter (std::max (delay, std::chrono::milliseconds (0)), std::move (report));
}

FixedAnswerModel::FixedAnswerModel (Report fixedAnswer) : answer (std::move (fixedAnswer)) {}

void FixedAnswerModel::onOutputReport (const unsigned char*, size_t, InputSink& sink)
{
    sink.deliver (answer.data(), answer.size());
}

Report defaultAnswer()
{
    Report report (65, 0);
    report[1] = 0xF8;
    return report;
}

uint16_t controllerVendorId() { return BENCH_CONTROLLER_VENDOR; }

DeviceProfile controllerProfile (int revision)
{
    DeviceProfile profile;
    profile.vendorId = controllerVendorId();
    profile.productId = kControllerProductId;
    profile.revision = revision;
    return profile;
}

namespace
{
// The HID class driver makes the device's interface: from now on it is
// listed and opens. False when the device was unplugged before: the
// interface never comes.
bool makeHidInterface (UsbMachine& machine, UsbDevice& device)
{
    std::lock_guard<std::mutex> guard (machine.lock);
    if (! device.present)
        return false;
    device.hidInterfaceReady = true;
    if (std::find (machine.interfacePaths.begin(), machine.interfacePaths.end(), device.path)
        == machine.interfacePaths.end())
        machine.interfacePaths.push_back (device.path);
    showNodes (machine, device, { hidNode });
    return true;
}

bool stillPlugged (UsbMachine& machine, const UsbDevice& device)
{
    std::lock_guard<std::mutex> guard (machine.lock);
    return device.present;
}

// Tells the arrival's steps in the given order, each answered before the
// next; a device unplugged in between is told of no further.
bool arriveInOrder (UsbMachine& machine, UsbDevice& device, const std::vector<ArrivalStep>& order)
{
    for (const ArrivalStep step : order)
    {
        switch (step)
        {
            case ArrivalStep::nodesChanged:
                if (! stillPlugged (machine, device))
                    return true;
                seam::announceNodesChangedAnswered();
                break;
            case ArrivalStep::usbInterface:
                if (! stillPlugged (machine, device))
                    return true;
                seam::announceUsbInterfaceArrivalAnswered (device.usbPath);
                break;
            case ArrivalStep::hidInterface:
                if (! makeHidInterface (machine, device))
                    return true;
                seam::announceHidInterfaceArrivalAnswered (device.path);
                break;
        }
    }
    return true;
}
} // namespace

bool plug (int port, DeviceProfile profile)
{
    auto& machine = machineInUse();
    std::shared_ptr<UsbDevice> device;
    std::optional<std::vector<ArrivalStep>> order;
    {
        std::lock_guard<std::mutex> guard (machine.lock);
        if (machine.plugged.count (port) != 0)
            return false;
        device = std::make_shared<UsbDevice> (port, std::move (profile));
        machine.plugged[port] = device;
        machine.lastOnPort[port] = device;
        showNodes (machine, *device, { usbDeviceNode, usbInterfaceNode });
        order = machine.arrivalOrder;
    }
    if (order)
        return arriveInOrder (machine, *device, *order);
    // The USB device is there first; the HID class driver makes its
    // interface afterwards, and Windows tells of each step on its own.
    seam::announceUsbArrival (device->usbPath);
    if (! makeHidInterface (machine, *device))
        return true;
    seam::announceHidArrival (device->path);
    return true;
}

bool setArrivalOrder (std::optional<std::vector<ArrivalStep>> order)
{
    if (order)
    {
        const auto stepsOf = [&] (ArrivalStep step) { return std::count (order->begin(), order->end(), step); };
        if (stepsOf (ArrivalStep::usbInterface) != 1 || stepsOf (ArrivalStep::hidInterface) != 1)
            return false;
    }
    // A setting of the machine, not a use of its devices: the device source stays as it is.
    auto& machine = UsbMachine::instance();
    std::lock_guard<std::mutex> guard (machine.lock);
    machine.arrivalOrder = std::move (order);
    return true;
}

bool plugController (int port, int revision, std::shared_ptr<DeviceModel> model)
{
    auto profile = controllerProfile (revision);
    profile.model = std::move (model);
    return plug (port, std::move (profile));
}

bool unplug (int port)
{
    auto& machine = machineInUse();
    std::shared_ptr<UsbDevice> device;
    {
        std::lock_guard<std::mutex> guard (machine.lock);
        auto it = machine.plugged.find (port);
        if (it == machine.plugged.end())
            return false;
        device = it->second;
        machine.plugged.erase (it);
        device->present = false;
        machine.failPendingLocked (*device);
        hideNodes (machine, *device);
    }
    seam::announceRemoval (device->path, device->usbPath);
    std::lock_guard<std::recursive_mutex> modelGuard (device->modelLock);
    device->model->onUnplugged();
    return true;
}

std::vector<PluggedDevice> plugged()
{
    auto& machine = machineInUse();
    std::lock_guard<std::mutex> guard (machine.lock);
    std::vector<PluggedDevice> result;
    // A device counts as plugged in once its HID interface is there, as plug returns.
    for (auto& [port, device] : machine.plugged)
        if (device->hidInterfaceReady)
            result.push_back ({ port, device->profile.vendorId, device->profile.productId, device->revision, device->path });
    return result;
}

std::string interfacePath (int port, uint16_t vendorId, uint16_t productId)
{
    seam::benchInUse();
    return detail::interfacePathFor (port, vendorId, productId);
}

std::vector<Report> receivedReports (int port)
{
    auto& machine = machineInUse();
    std::lock_guard<std::mutex> guard (machine.lock);
    auto it = machine.lastOnPort.find (port);
    return it == machine.lastOnPort.end() ? std::vector<Report>() : it->second->received;
}

bool sendInputReport (int port, const Report& report)
{
    auto& machine = machineInUse();
    std::lock_guard<std::mutex> guard (machine.lock);
    auto it = machine.plugged.find (port);
    if (it == machine.plugged.end())
        return false;
    machine.deliverLocked (*it->second, report.data(), report.size());
    return true;
}

size_t openHandles (int port)
{
    auto& machine = machineInUse();
    std::lock_guard<std::mutex> guard (machine.lock);
    auto it = machine.lastOnPort.find (port);
    return it == machine.lastOnPort.end() ? 0 : it->second->files.size();
}

void addAbsentNode (const std::vector<std::string>& hardwareIds)
{
    auto& machine = machineInUse();
    std::lock_guard<std::mutex> guard (machine.lock);
    detail::DeviceNode node;
    node.devInst = machine.nextDevInst++;
    node.hardwareIds = hardwareIds;
    node.present = false;
    machine.nodes.push_back (node);
}

void setDeviceListFails (bool fails)
{
    auto& machine = machineInUse();
    std::lock_guard<std::mutex> guard (machine.lock);
    machine.listFails = fails;
}

size_t abandonedReads()
{
    auto& machine = machineInUse();
    std::lock_guard<std::mutex> guard (machine.lock);
    return machine.abandonedReadCount;
}

size_t abandonedWrites()
{
    auto& machine = machineInUse();
    std::lock_guard<std::mutex> guard (machine.lock);
    return machine.abandonedWriteCount;
}

size_t pendingWrites (int port)
{
    auto& machine = machineInUse();
    std::lock_guard<std::mutex> guard (machine.lock);
    auto it = machine.lastOnPort.find (port);
    size_t count = 0;
    if (it != machine.lastOnPort.end())
        for (const auto* file : it->second->files)
            count += file->pendingWrites.size();
    return count;
}

void reset()
{
    auto& machine = machineInUse();
    machine.clearTimers();
    std::lock_guard<std::mutex> guard (machine.lock);
    for (auto& [port, device] : machine.plugged)
    {
        device->present = false;
        machine.failPendingLocked (*device);
    }
    machine.plugged.clear();
    machine.lastOnPort.clear();
    machine.interfacePaths.clear();
    machine.nodes.clear();
    machine.listFails = false;
    machine.arrivalOrder.reset();
    machine.abandonedReadCount = 0;
    machine.abandonedWriteCount = 0;
}
} // namespace bench
