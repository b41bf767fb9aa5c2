// emulated-controller: plugs the emulated controller (the bench's controller
// model behind an emulated hidraw node) into an emulated machine, runs a
// program on that machine as its child, unplugs and plugs the controller
// again when told through a FIFO, and ends with the program's exit code.
// What the controller received is written as the bench writes it.
//
// The program sees the machine as a Linux user's: no simulated PC
// (STANDIN_BENCH and STANDIN_DEVICES are taken out of its environment), the
// host's devices, which the preload makes the emulated ones.
#include "BedOptions.h"
#include "BedRun.h"

#include "emulated/EmulatedController.h"
#include "emulated/TestBed.h"

#include <iostream>

namespace
{
constexpr const char* kName = "emulated-controller";

class NodeController final : public testbed::BedController
{
public:
    NodeController (emulated::TestBed& machine, const testbed::BedOptions& o,
                    std::shared_ptr<bench::ControllerModel> model)
        : controller (machine, emulated::controllerProfile (o.revision), std::move (model))
    {
        if (o.nodeMode)
            controller.setNodeMode (*o.nodeMode);
    }

    bool plug (int port, std::string& why) override { return controller.plug (port, &why); }
    bool unplug (std::string&) override { return controller.unplug(); }
    int port() const override { return controller.port(); }
    bool isPlugged() const override { return controller.isPlugged(); }
    void setRevision (int revision) override { controller.setRevision (revision); }

private:
    emulated::EmulatedController controller;
};
} // namespace

int main (int argc, char** argv)
{
    std::string why;
    const auto options = testbed::parseBedOptions (std::vector<std::string> (argv + 1, argv + argc), why);
    if (! options)
    {
        std::cerr << kName << ": " << why << "\n" << testbed::bedUsage();
        return testbed::kBedFailure;
    }
    const sigset_t programMask = testbed::blockBedSignals();
    const auto model = testbed::modelFor (*options);
    testbed::BedRun bed (kName, *options, model, programMask);
    if (! emulated::TestBed::underWrapper())
        return bed.failed ("run me under umockdev-wrapper");
    emulated::TestBed machine;
    if (! machine.ready (why))
        return bed.failed (why);
    NodeController controller (machine, *options, model); // unplugged before the machine goes
    return bed.run (controller);
}
