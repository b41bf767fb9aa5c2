// What the emulated controller received, in the files and format the
// bench's own controllers write into a bench directory's received/<port>/
// (docs/bench.md), so that whole-program tests check both alike: the
// exchange log, appended a line per record as it happens; each section's
// data and the controller's state, replaced whole.
#pragma once

#include "bench/ControllerModel.h"

#include <mutex>
#include <string>

namespace testbed
{
class ReceivedFiles
{
public:
    // Makes the folder and its parents if missing.
    explicit ReceivedFiles (std::string folderPath);
    ~ReceivedFiles();

    ReceivedFiles (const ReceivedFiles&) = delete;
    ReceivedFiles& operator= (const ReceivedFiles&) = delete;

    bool isOpen() const;
    void append (const bench::ExchangeRecord& record);
    // section1.bin to section3.bin and controller.json, once the model has an update to show.
    void writeState (const bench::ControllerModel& model, bool plugged);

    const std::string folder;

private:
    std::mutex lock; // records come from the node's thread and the test bed's own
    int logFile = -1;
};
} // namespace testbed
