// A device file of the bench directory (devices/<port>.json) read into what
// it plugs: the controller model with its settings and faults, or another
// HID device. Keys in docs/bench.md.
#pragma once

#include "bench/ControllerModel.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench::detail
{
struct DeviceDescription
{
    enum class Kind
    {
        controller, // the controller model
        hid         // another HID device, answering every report with the default answer
    };

    Kind kind = Kind::controller;
    int revision = 102;
    uint16_t vendorId = 0;  // hid only; a controller has the controller's IDs
    uint16_t productId = 0;
    std::chrono::milliseconds latency { 0 };
    bool fullSpeedBus = false; // answers on 1 ms frames (ControllerModel::setFullSpeedBus)
    int busyPolls = 2;
    bool refusesIncompleteUpdate = true;
    std::vector<std::pair<ExchangePoint, Fault>> faults;

    // The description in one canonical text: two files that describe the
    // same device have the same one, whatever their layout.
    std::string canonical;
};

// The description in `text`; none, with the reason in `error`, when the text
// is not a device description.
std::optional<DeviceDescription> readDeviceDescription (const std::string& text, std::string& error);

// The port a device file's name gives ("3.json" gives 3); none for any other name.
std::optional<int> portOfDeviceFile (const std::string& fileName);
} // namespace bench::detail
