// gadget-controller: the controller on the real kernel's USB stack, in the
// guest of the real-kernel lane. It plugs the bench's controller model in as
// a USB HID gadget on dummy_hcd, runs a program as its child, unplugs and
// plugs the controller again when told through a FIFO, and ends with the
// program's exit code; what the controller received is written as the bench
// writes it. It takes the emulated controller's command line (the test bed
// of tests/emulated), less the node's mode, which udev decides here, and
// one option of its own: --stops-reading-after N, from which output report
// on the gadget no longer reads its node.
//
// The program sees the machine as a Linux user's: no simulated PC
// (STANDIN_BENCH and STANDIN_DEVICES are taken out of its environment).
#include "gadget/GadgetController.h"

#include "BedOptions.h"
#include "BedRun.h"

#include <charconv>
#include <iostream>
#include <memory>

namespace
{
constexpr const char* kName = "gadget-controller";
constexpr const char* kStopsReading = "--stops-reading-after";
constexpr const char* kGadgetName = "vxm-q4";

class UsbController final : public testbed::BedController
{
public:
    UsbController (const testbed::BedOptions& o, std::shared_ptr<bench::ControllerModel> model)
        : controller (kGadgetName, emulated::controllerProfile (o.revision), std::move (model))
    {
    }

    // From the report after `reads` on, the gadget no longer reads its node.
    void stopReadingAfter (int reads, testbed::BedRun& bed)
    {
        controller.setStopsReadingAfter (reads, [&bed] { bed.note ("stopped reading its node"); });
    }

    bool plug (int port, std::string& why) override { return controller.plug (port, &why); }
    bool unplug (std::string& why) override { return controller.unplug (&why); }
    int port() const override { return controller.port(); }
    bool isPlugged() const override { return controller.isPlugged(); }
    void setRevision (int revision) override { controller.setRevision (revision); }

private:
    gadget::GadgetController controller;
};

// Takes --stops-reading-after N out of the arguments before the program's own.
bool takeStopsReading (std::vector<std::string>& arguments, int& reads, std::string& error)
{
    for (size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i)
    {
        if (arguments[i] != kStopsReading)
            continue;
        const std::string text = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
        const char* end = text.data() + text.size();
        const auto [stop, failure] = std::from_chars (text.data(), end, reads);
        if (text.empty() || failure != std::errc() || stop != end || reads < 1)
        {
            error = std::string (kStopsReading) + ": a count of reports from 1 is missing";
            return false;
        }
        arguments.erase (arguments.begin() + long (i), arguments.begin() + long (i) + 2);
        return true;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> arguments (argv + 1, argv + argc);
    std::string why;
    int readsBeforeStop = -1;
    if (! takeStopsReading (arguments, readsBeforeStop, why))
    {
        std::cerr << kName << ": " << why << "\n";
        return testbed::kBedFailure;
    }
    const auto options = testbed::parseBedOptions (arguments, why);
    if (! options)
    {
        std::cerr << kName << ": " << why << "\n"
                  << "usage: " << kName << " [" << kStopsReading << " N] and the options of\n"
                  << testbed::bedUsage();
        return testbed::kBedFailure;
    }
    const sigset_t programMask = testbed::blockBedSignals();
    const auto model = testbed::modelFor (*options);
    testbed::BedRun bed (kName, *options, model, programMask);
    if (options->nodeMode)
        return bed.failed ("--node-mode: udev gives a real node its mode");
    UsbController controller (*options, model); // unplugged before the bed's files go
    if (readsBeforeStop >= 0)
        controller.stopReadingAfter (readsBeforeStop, bed);
    return bed.run (controller);
}
