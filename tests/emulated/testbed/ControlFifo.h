// The test bed's commands, one a line, from a FIFO that a test writes to
// ("echo unplug > FIFO"). The test bed holds both ends, so that the FIFO
// never reads as closed and a writer never waits for a reader.
#pragma once

#include <string>
#include <vector>

namespace testbed
{
class ControlFifo
{
public:
    // Makes the FIFO if missing.
    explicit ControlFifo (const std::string& path);
    ~ControlFifo();

    ControlFifo (const ControlFifo&) = delete;
    ControlFifo& operator= (const ControlFifo&) = delete;

    int fd() const { return file; }
    // The whole lines written so far.
    std::vector<std::string> takeLines();

private:
    static constexpr size_t kLongestLine = 256;

    int file = -1;
    std::string pending;
};
} // namespace testbed
