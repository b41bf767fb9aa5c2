// The bench directory: machine.json applied once, devices/<port>.json
// plugged at the start and then followed with inotify on a thread of its
// own, controllers writing into received/<port>/. What the watcher does and
// what it ignores goes to bench.log in the directory.
#include "bench/BenchDirectory.h"

#include "DeviceFile.h"
#include "bench/ReceivedFolder.h"

#include "seam/DeviceSource.h"
#include "seam/EnvironmentNames.h"

#include "bench/ControllerModel.h"
#include "bench/Machine.h"
#include "bench/Usb.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench
{
namespace
{
using detail::DeviceDescription;

constexpr const char* kMachineFile = "machine.json";
constexpr const char* kDevicesFolder = "devices";
constexpr const char* kReceivedFolder = "received";
constexpr const char* kBenchLog = "bench.log";
constexpr const char* kEnvironmentVariable = seam::kBenchDirectoryVariable;

// A file that is being written is taken once it is closed or moved in.
constexpr uint32_t kFileReady = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr uint32_t kFileGone = IN_DELETE | IN_MOVED_FROM;

std::optional<std::string> readWholeFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

bool isDirectory (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

std::string describeForLog (const DeviceDescription& d)
{
    char ids[32];
    if (d.kind == DeviceDescription::Kind::hid)
    {
        std::snprintf (ids, sizeof ids, "%04X:%04X", d.vendorId, d.productId);
        return std::string ("hid device ") + ids + " revision " + std::to_string (d.revision);
    }
    return "controller revision " + std::to_string (d.revision) + ", latency " + std::to_string (d.latency.count())
           + " ms, " + (d.fullSpeedBus ? "on a full-speed bus, " : "") + std::to_string (d.faults.size()) + " fault(s)";
}

class Watcher
{
public:
    explicit Watcher (std::string directory)
        : root (std::move (directory)), devices (root + "/" + kDevicesFolder)
    {
    }

    ~Watcher()
    {
        if (thread.joinable())
        {
            const uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write (stopEvent, &one, sizeof one);
            thread.join();
        }
        for (int fd : { inotify, stopEvent })
            if (fd >= 0)
                ::close (fd);
    }

    Watcher (const Watcher&) = delete;
    Watcher& operator= (const Watcher&) = delete;

    bool start (std::string& error)
    {
        ::mkdir (root.c_str(), 0777);
        ::mkdir (devices.c_str(), 0777);
        if (! isDirectory (devices))
        {
            error = "cannot make " + devices;
            return false;
        }
        inotify = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        stopEvent = ::eventfd (0, EFD_CLOEXEC);
        // Watch before the first look, so that no file slips in between.
        if (inotify < 0 || stopEvent < 0
            || ::inotify_add_watch (inotify, devices.c_str(), kFileReady | kFileGone | IN_ONLYDIR) < 0)
        {
            error = "cannot watch " + devices + ": " + std::strerror (errno);
            return false;
        }
        note ("watching " + root);
        applyMachineDescription();
        rescan();
        thread = std::thread ([this] { run(); });
        return true;
    }

private:
    struct Port
    {
        std::string canonical;                   // the description that plugged it, or last did
        std::shared_ptr<ControllerModel> model;  // the controller it plugged, none for other devices
        std::shared_ptr<ReceivedFolder> received;
        bool plugged = false;
    };

    void run()
    {
        pollfd watched[2] = { { inotify, POLLIN, 0 }, { stopEvent, POLLIN, 0 } };
        for (;;)
        {
            if (::poll (watched, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[1].revents != 0)
                return;
            if (watched[0].revents != 0)
                readEvents();
        }
    }

    void readEvents()
    {
        alignas (inotify_event) char buffer[16 * 1024];
        for (;;)
        {
            const ssize_t length = ::read (inotify, buffer, sizeof buffer);
            if (length <= 0)
                return; // EAGAIN: all read
            for (ssize_t at = 0; at < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                at += static_cast<ssize_t> (sizeof (inotify_event) + event->len);
                const std::string name = event->len > 0 ? std::string (event->name) : std::string();
                if ((event->mask & IN_Q_OVERFLOW) != 0)
                    rescan();
                else if ((event->mask & IN_IGNORED) != 0)
                    note ("devices folder gone: no longer watching it");
                else if ((event->mask & kFileGone) != 0)
                    fileRemoved (name);
                else if ((event->mask & kFileReady) != 0)
                    fileChanged (name);
            }
        }
    }

    void applyMachineDescription()
    {
        const std::string path = root + "/" + kMachineFile;
        const auto text = readWholeFile (path);
        if (! text)
        {
            note ("no " + std::string (kMachineFile) + ": the default machine");
            return;
        }
        std::string error;
        if (bench::applyMachineDescription (*text, &error))
            note ("applied " + std::string (kMachineFile));
        else
            note ("ignored " + std::string (kMachineFile) + ": " + error);
    }

    // Brings the plugged devices in line with the files: at the start, and
    // after inotify lost events.
    void rescan()
    {
        std::vector<std::pair<int, std::string>> files; // port, or -1 for a file that names none
        if (DIR* folder = ::opendir (devices.c_str()))
        {
            while (const dirent* entry = ::readdir (folder))
                if (entry->d_name[0] != '.')
                    files.emplace_back (detail::portOfDeviceFile (entry->d_name).value_or (-1), entry->d_name);
            ::closedir (folder);
        }
        std::sort (files.begin(), files.end());
        for (auto& [number, port] : ports)
        {
            const bool hasFile = std::any_of (files.begin(), files.end(), [n = number] (const auto& f) { return f.first == n; });
            if (port.plugged && ! hasFile)
                unplugPort (number, "its file is gone");
        }
        for (const auto& file : files)
            fileChanged (file.second);
    }

    void fileChanged (const std::string& name)
    {
        if (name.empty() || name[0] == '.')
            return; // hidden: an editor's or a copy's file in the making
        const auto port = detail::portOfDeviceFile (name);
        if (! port)
        {
            note ("ignored " + relative (name) + ": not named <port>.json");
            return;
        }
        const auto text = readWholeFile (devices + "/" + name);
        if (! text)
        {
            note ("ignored " + relative (name) + ": cannot read it");
            return;
        }
        std::string error;
        const auto description = detail::readDeviceDescription (*text, error);
        if (! description)
        {
            note ("ignored " + relative (name) + ": " + error);
            return;
        }
        auto& state = ports[*port];
        state.plugged = state.plugged && pluggedNow (*port); // a controller may have unplugged itself
        if (state.plugged && state.canonical == description->canonical)
            return; // rewritten as it was
        if (state.plugged)
            unplugPort (*port, relative (name) + " changed");
        plug (*port, *description, name);
    }

    void fileRemoved (const std::string& name)
    {
        const auto port = detail::portOfDeviceFile (name);
        if (! port)
            return;
        const auto found = ports.find (*port);
        if (found != ports.end() && found->second.plugged)
            unplugPort (*port, relative (name) + " removed");
    }

    void plug (int port, const DeviceDescription& d, const std::string& name)
    {
        auto& state = ports[port];
        bool done = false;
        if (d.kind == DeviceDescription::Kind::hid)
        {
            DeviceProfile profile;
            profile.vendorId = d.vendorId;
            profile.productId = d.productId;
            profile.revision = d.revision;
            done = bench::plug (port, std::move (profile));
            state.model.reset();
        }
        else
        {
            // The same description again is the same controller plugged back
            // in, with whatever it installed in between.
            if (! state.model || state.canonical != d.canonical)
                state.model = makeController (port, d, state);
            done = plugControllerModel (port, state.model);
        }
        state.canonical = d.canonical;
        state.plugged = done;
        note ((done ? "plugged " : "could not plug ") + describeForLog (d) + " into port " + std::to_string (port)
              + " from " + relative (name));
    }

    std::shared_ptr<ControllerModel> makeController (int port, const DeviceDescription& d, Port& state)
    {
        if (! state.received)
            state.received = std::make_shared<ReceivedFolder> (root + "/" + kReceivedFolder + "/" + std::to_string (port));
        auto model = std::make_shared<ControllerModel> (d.revision);
        model->setLatency (d.latency);
        model->setFullSpeedBus (d.fullSpeedBus);
        model->setBusyPolls (d.busyPolls);
        model->setRefusesIncompleteUpdate (d.refusesIncompleteUpdate);
        for (const auto& [where, fault] : d.faults)
            model->setFault (where, fault);
        // The model calls its listener, so it outlives every call; a plain
        // pointer keeps the two from owning each other.
        ControllerModel* heard = model.get();
        // Its log goes to the received folder as it comes, not into memory.
        model->setKeepsLog (false);
        model->setRecordListener ([received = state.received, heard] (const ExchangeRecord& record)
        {
            received->hear (*heard, record);
        });
        return model;
    }

    void unplugPort (int port, const std::string& why)
    {
        ports[port].plugged = false;
        if (bench::unplug (port))
            note ("unplugged port " + std::to_string (port) + ": " + why);
        else
            note ("port " + std::to_string (port) + " was unplugged already: " + why);
    }

    static bool pluggedNow (int port)
    {
        const auto devices = bench::plugged();
        return std::any_of (devices.begin(), devices.end(), [port] (const PluggedDevice& d) { return d.port == port; });
    }

    std::string relative (const std::string& name) const { return std::string (kDevicesFolder) + "/" + name; }

    void note (const std::string& line)
    {
        const std::time_t now = std::time (nullptr);
        std::tm local {};
        ::localtime_r (&now, &local);
        char stamp[32];
        std::strftime (stamp, sizeof stamp, "%H:%M:%S", &local);
        std::ofstream log (root + "/" + kBenchLog, std::ios::app);
        log << stamp << " [" << ::getpid() << "] " << line << "\n";
    }

    const std::string root;
    const std::string devices;
    int inotify = -1;
    int stopEvent = -1;
    std::map<int, Port> ports; // the starting thread's until the watcher runs, then the watcher's
    std::thread thread;
};

struct Current
{
    std::mutex lock;
    std::unique_ptr<Watcher> watcher;
};

// Destroyed when the library unloads, which stops the watcher.
Current& current()
{
    static Current instance;
    return instance;
}

// The directory STANDIN_BENCH names is watched from the moment the library
// loads, so the machine is in place before the program's first call. The
// stand-in's own state lives in function-local statics made on first use,
// so plugging from here does not depend on the order of initialisation.
struct WatchFromEnvironment
{
    WatchFromEnvironment()
    {
        const char* directory = std::getenv (kEnvironmentVariable);
        if (directory == nullptr || *directory == 0)
            return;
        std::string error;
        if (! watchBenchDirectory (directory, &error))
            std::fprintf (stderr, "standin: %s=%s not used: %s\n", kEnvironmentVariable, directory, error.c_str());
    }
} watchFromEnvironment;
} // namespace

bool watchBenchDirectory (const std::string& directory, std::string* error)
{
    seam::benchInUse();
    auto& state = current();
    std::lock_guard<std::mutex> guard (state.lock);
    state.watcher.reset();
    auto watcher = std::make_unique<Watcher> (directory);
    std::string problem;
    if (! watcher->start (problem))
    {
        if (error != nullptr)
            *error = problem;
        return false;
    }
    state.watcher = std::move (watcher);
    if (error != nullptr)
        error->clear();
    return true;
}

void stopWatchingBenchDirectory()
{
    auto& state = current();
    std::lock_guard<std::mutex> guard (state.lock);
    state.watcher.reset();
}
} // namespace bench
