#include "ReceivedFiles.h"

#include "update/TransferProtocol.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testbed
{
namespace
{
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
        count -= size_t (written);
    }
    return true;
}

// Written aside, then renamed: a reader never sees half of the file.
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
} // namespace

ReceivedFiles::ReceivedFiles (std::string folderPath) : folder (std::move (folderPath))
{
    makeDirectories (folder);
    logFile = ::open ((folder + "/" + kLogName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

ReceivedFiles::~ReceivedFiles()
{
    if (logFile >= 0)
        ::close (logFile);
}

bool ReceivedFiles::isOpen() const
{
    return logFile >= 0;
}

void ReceivedFiles::append (const bench::ExchangeRecord& record)
{
    const std::string line = bench::logLine (record) + '\n';
    std::lock_guard<std::mutex> guard (lock);
    if (logFile >= 0)
        writeAll (logFile, line.data(), line.size());
}

void ReceivedFiles::writeState (const bench::ControllerModel& model, bool plugged)
{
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
    std::lock_guard<std::mutex> guard (lock);
    for (int k = 1; k <= transfer::kSectionCount; ++k)
    {
        const auto image = model.sectionImage (k);
        replaceFile (folder, "section" + std::to_string (k) + ".bin", image.data(), image.size());
        state["sections"].push_back ({ { "bytes", image.size() }, { "complete", model.sectionComplete (k) } });
    }
    const std::string text = state.dump (2) + "\n";
    replaceFile (folder, kStateName, text.data(), text.size());
}
} // namespace testbed
