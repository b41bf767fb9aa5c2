#include "ControlFifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testbed
{
ControlFifo::ControlFifo (const std::string& path)
{
    ::mkfifo (path.c_str(), 0600);
    struct stat status {};
    if (::stat (path.c_str(), &status) == 0 && S_ISFIFO (status.st_mode))
        file = ::open (path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

ControlFifo::~ControlFifo()
{
    if (file >= 0)
        ::close (file);
}

std::vector<std::string> ControlFifo::takeLines()
{
    char bytes[512];
    ssize_t n = 0;
    while (file >= 0 && (n = ::read (file, bytes, sizeof bytes)) > 0)
        pending.append (bytes, size_t (n));
    std::vector<std::string> lines;
    for (size_t end; (end = pending.find ('\n')) != std::string::npos; pending.erase (0, end + 1))
        lines.push_back (pending.substr (0, end));
    // A line without an end that has grown this long is no command.
    if (pending.size() > kLongestLine)
        pending.clear();
    return lines;
}
} // namespace testbed
