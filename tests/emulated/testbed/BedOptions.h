// The test bed's command line: the controller it plugs (revision, latency,
// busy polls, faults of the model that do not unplug it, the node's access
// mode), where it writes what the controller received, the control FIFO, and
// the program it starts.
#pragma once

#include "bench/ControllerModel.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testbed
{
struct BedOptions
{
    std::string folder;  // received/<port>/ is written below it
    int port = 1;
    int revision = 102;
    std::chrono::milliseconds latency { 0 };
    std::optional<int> busyPolls;
    bool trustsUpdater = false; // answers "done" to the last finish poll of an update that is not whole
    std::vector<std::pair<bench::ExchangePoint, bench::Fault>> faults;
    std::optional<mode_t> nodeMode;
    std::string control; // a FIFO made if missing; empty: none
    std::vector<std::string> program;
};

// None, with the reason in `error`, for a command line that is not one.
std::optional<BedOptions> parseBedOptions (const std::vector<std::string>& arguments, std::string& error);

const char* bedUsage();
} // namespace testbed
