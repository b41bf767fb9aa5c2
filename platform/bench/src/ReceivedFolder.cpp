// The received/<port>/ folder of the bench directory. The log is written
// line by line with write(2), so each line is in the file as soon as the
// controller has taken the report it belongs to; the section files and the
// state are replaced whole (written aside, then renamed), so a reader never
// sees half of one.
#include "bench/ReceivedFolder.h"

#include "ControllerWire.h"
#include "ExchangeLog.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench
{
namespace
{
using detail::kLastChunkMark;
using detail::kUnpluggedNote;

constexpr const char* kLogName = "exchange.log";
constexpr const char* kStateName = "controller.json";

void makeDirectories (const std::string& path)
{
    for (size_t at = path.find ('/', 1); at != std::string::npos; at = path.find ('/', at + 1))
        ::mkdir (path.substr (0, at).c_str(), 0777);
    ::mkdir (path.c_str(), 0777);
}

bool writeAll (int fd, const char* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t written = ::write (fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t> (written);
    }
    return true;
}

void replaceFile (const std::string& folder, const std::string& name, const void* bytes, size_t count)
{
    const std::string part = folder + "/." + name + ".part";
    const int fd = ::open (part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    const bool written = writeAll (fd, static_cast<const char*> (bytes), count);
    ::close (fd);
    if (written)
        ::rename (part.c_str(), (folder + "/" + name).c_str());
    else
        ::unlink (part.c_str());
}

// What the model knows only after it took the report: a chunk that is not
// the last of its section changes nothing but the section's length so far.
bool changesState (const ExchangeRecord& record)
{
    if (record.direction == ExchangeRecord::Event)
        return record.note == kUnpluggedNote;
    if (record.direction != ExchangeRecord::ToController)
        return false;
    const bool chunk = detail::wire::kindOfReport (record.bytes) == ExchangeKind::Chunk;
    return ! chunk || record.note.find (kLastChunkMark) != std::string::npos;
}
} // namespace

ReceivedFolder::ReceivedFolder (std::string folderPath) : folder (std::move (folderPath))
{
    makeDirectories (folder);
    logFile = ::open ((folder + "/" + kLogName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

ReceivedFolder::~ReceivedFolder()
{
    if (logFile >= 0)
        ::close (logFile);
}

bool ReceivedFolder::isOpen() const { return logFile >= 0; }

void ReceivedFolder::hear (const ControllerModel& model, const ExchangeRecord& record)
{
    std::lock_guard<std::mutex> guard (lock);
    appendLine (logLine (record) + '\n');
    if (changesState (record))
        writeStateLocked (model, model.isPlugged());
}

void ReceivedFolder::append (const ExchangeRecord& record)
{
    const std::string line = logLine (record) + '\n';
    std::lock_guard<std::mutex> guard (lock);
    appendLine (line);
}

void ReceivedFolder::writeState (const ControllerModel& model, bool plugged)
{
    std::lock_guard<std::mutex> guard (lock);
    writeStateLocked (model, plugged);
}

void ReceivedFolder::appendLine (const std::string& line)
{
    if (logFile >= 0)
        writeAll (logFile, line.data(), line.size());
}

void ReceivedFolder::writeStateLocked (const ControllerModel& model, bool plugged)
{
    // Only a controller that has an update to show writes it: another
    // program on the same bench, plugging its own copy, leaves it alone.
    const auto announced = model.announced();
    if (! announced)
        return;
    nlohmann::json state;
    state["revision"] = model.revision();
    state["plugged"] = plugged;
    state["installed"] = model.installed();
    state["installCount"] = model.installCount();
    state["exchanges"] = model.exchangeCount();
    state["announced"] = { { "version", announced->version }, { "totalSize", announced->totalSize } };
    for (int k = 1; k <= detail::wire::kSectionCount; ++k)
    {
        const auto image = model.sectionImage (k);
        replaceFile (folder, "section" + std::to_string (k) + ".bin", image.data(), image.size());
        state["sections"].push_back ({ { "bytes", image.size() }, { "complete", model.sectionComplete (k) } });
    }
    const std::string text = state.dump (2) + "\n";
    replaceFile (folder, kStateName, text.data(), text.size());
}
} // namespace bench
