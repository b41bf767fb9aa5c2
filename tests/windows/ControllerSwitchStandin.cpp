// The controller of the checks with a controller on Linux: the bench's
// controller model on a port of the simulated PC, or the test bed's emulated
// controller behind the host's devices.
#include "ControllerSwitch.h"

#include "bench/ControllerModel.h"
#include "bench/Usb.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace conformance
{
namespace
{
constexpr int kBenchPort = 1;

class BenchController final : public ControllerSwitch
{
public:
    BenchController() { plug(); }
    ~BenchController() override { bench::unplug (kBenchPort); }

    bool unplug() override { return bench::unplug (kBenchPort); }
    bool plug() override
    {
        return bench::plugControllerModel (kBenchPort, model, bench::controllerProfile (model->revision()));
    }

private:
    const std::shared_ptr<bench::ControllerModel> model = std::make_shared<bench::ControllerModel> (kControllerRevision);
};

class TestBedController final : public ControllerSwitch
{
public:
    explicit TestBedController (std::string path) : fifo (std::move (path)) {}

    bool unplug() override { return tell ("unplug\n"); }
    bool plug() override { return tell ("plug\n"); }

private:
    // One whole line per write: the FIFO keeps lines of up to PIPE_BUF whole.
    bool tell (const std::string& line)
    {
        const int fd = ::open (fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ssize_t written = -1;
        do
            written = ::write (fd, line.data(), line.size());
        while (written < 0 && errno == EINTR);
        ::close (fd);
        return written == ssize_t (line.size());
    }

    const std::string fifo;
};
} // namespace

std::unique_ptr<ControllerSwitch> benchController()
{
    return std::make_unique<BenchController>();
}

std::unique_ptr<ControllerSwitch> testBedController (const std::string& fifo)
{
    return std::make_unique<TestBedController> (fifo);
}

std::string whyUnanswerable (const std::string&)
{
    return {}; // the bench and the host's devices answer every check
}
} // namespace conformance
