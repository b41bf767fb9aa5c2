// What a controller received, as files in a folder (received/<port>/ of a
// bench directory, docs/bench.md): the exchange log (every record, appended
// as it happens), the data of each section (section1.bin to section3.bin)
// and the controller's state (controller.json). The bench's own controllers
// write it, and so do the test beds that put the controller model behind an
// emulated node or a USB gadget, so that every reader finds one format.
#pragma once

#include "bench/ControllerModel.h"

#include <mutex>
#include <string>

namespace bench
{
class BENCH_API ReceivedFolder
{
public:
    // Makes the folder and its parents if missing.
    explicit ReceivedFolder (std::string folderPath);
    ~ReceivedFolder();

    ReceivedFolder (const ReceivedFolder&) = delete;
    ReceivedFolder& operator= (const ReceivedFolder&) = delete;

    // Whether the exchange log could be opened.
    bool isOpen() const;

    // A record of `model`'s log, heard as it happens: its line, and the
    // state whenever the record changed it.
    void hear (const ControllerModel& model, const ExchangeRecord& record);
    // A record's line alone.
    void append (const ExchangeRecord& record);
    // The section files and controller.json, once the model has an update to
    // show; `plugged` as the one who plugs the controller in knows it.
    void writeState (const ControllerModel& model, bool plugged);

    const std::string folder;

private:
    void appendLine (const std::string& line);
    void writeStateLocked (const ControllerModel& model, bool plugged);

    std::mutex lock; // records come from more than one thread, and models on a port may overlap as one leaves
    int logFile = -1;
};
} // namespace bench
