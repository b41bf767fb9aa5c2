// How the checks with a controller plug and unplug it, one way per machine:
// the bench's own controller behind the stand-in, or the emulated controller
// of the test bed, told through its control FIFO.
#pragma once

#include <memory>
#include <string>

namespace conformance
{
class ControllerSwitch
{
public:
    virtual ~ControllerSwitch() = default;
    // True once the request is made; the checks wait for its messages.
    virtual bool unplug() = 0;
    virtual bool plug() = 0;
};

// The revision the controller is plugged with, on every machine (the test
// bed is started with it too).
inline constexpr int kControllerRevision = 102;

// The bench's controller, plugged by this call and unplugged when the switch
// goes; none on a machine without the bench.
std::unique_ptr<ControllerSwitch> benchController();

// The test bed's controller (plugged when the test bed started), through the
// FIFO at `fifo`: the lines "unplug" and "plug".
std::unique_ptr<ControllerSwitch> testBedController (const std::string& fifo);

// Why this machine cannot answer the named check of the checks with a
// controller; empty when it can. One list, with the reasons, per machine.
std::string whyUnanswerable (const std::string& check);

// The check names that some machine cannot answer.
inline constexpr char kRevisionCheck[] = "HID_GetFirmwareVersion (16) reads the controller's revision";
} // namespace conformance
