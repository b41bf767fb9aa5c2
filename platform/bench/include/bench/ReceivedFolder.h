// What the controller on one port of the bench directory received, as
// files in received/<port>/: the exchange log (every record, appended as it
// happens), the data of each section (section1.bin to section3.bin) and the
// controller's state (controller.json). Layout in docs/bench.md.
#pragma once

#include "bench/ControllerModel.h"

#include <mutex>
#include <string>

namespace bench::detail
{
class ReceivedFolder
{
public:
    explicit ReceivedFolder (std::string folderPath);
    ~ReceivedFolder();

    ReceivedFolder (const ReceivedFolder&) = delete;
    ReceivedFolder& operator= (const ReceivedFolder&) = delete;

    // A record of `model`'s log, heard as it happens.
    void hear (const ControllerModel& model, const ExchangeRecord& record);

    const std::string folder;

private:
    void appendLine (const std::string& line);
    void writeState (const ControllerModel& model);

    std::mutex lock; // models that follow each other on the port may overlap as one leaves
    int logFile = -1;
};
} // namespace bench::detail
