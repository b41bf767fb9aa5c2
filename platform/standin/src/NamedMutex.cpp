// Named mutexes that are machine-wide: every process whose object directory
// is the same folder sees them. A mutex exists while some process holds a
// handle to it (a shared file lock on "<name>.exists"); it is owned by the
// process that holds the exclusive lock on "<name>.owner", and within that
// process by one thread, recursively, as Windows mutexes are. A thread or a
// process that ends while it owns the mutex abandons it: the file's first
// byte stays '1' until a release, and the next owner's wait reports
// WAIT_ABANDONED. Opening and creating happen under "<name>.guard", so that
// a process's check whether the mutex exists never overlaps another's, and
// a mutex created with its owner is owned before anyone else can open it.
#include "Waitable.h"

#include "seam/EnvironmentNames.h"

#include "standin/kernel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin
{
namespace
{
std::string fileNameFor (const std::string& name)
{
    std::string safe;
    for (char c : name)
        safe += (c == '/' || c == '\\' || c == '.') ? '_' : c;
    return std::string (StandinObjectDirectory()) + "/" + safe;
}

void makeDirectories (const std::string& path)
{
    for (size_t at = 1; at != std::string::npos; at = path.find ('/', at + 1))
        ::mkdir (path.substr (0, at).c_str(), 0777);
    ::mkdir (path.c_str(), 0777);
}

int openLockFile (const std::string& path)
{
    return ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

bool lockWaiting (int fd, int operation)
{
    while (::flock (fd, operation) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Held while a process decides whether a name is new on the machine and
// takes its share of it, so that no other process's look (an exclusive
// lock taken for a moment) can make a creator believe the mutex exists.
class NameGuard
{
public:
    explicit NameGuard (const std::string& base) : fd (openLockFile (base + ".guard"))
    {
        if (fd >= 0 && ! lockWaiting (fd, LOCK_EX))
        {
            ::close (fd);
            fd = -1;
        }
    }
    ~NameGuard()
    {
        if (fd >= 0)
            ::close (fd);
    }
    NameGuard (const NameGuard&) = delete;
    NameGuard& operator= (const NameGuard&) = delete;

    bool held() const { return fd >= 0; }

private:
    int fd;
};
} // namespace

class NamedMutex final : public Waitable, public std::enable_shared_from_this<NamedMutex>
{
public:
    NamedMutex (std::string mutexName, int existsFd, int ownerFd)
        : name (std::move (mutexName)), existsLock (existsFd), ownerLock (ownerFd) {}

    ~NamedMutex() override
    {
        // Closing the last handle ends the mutex, owned or not.
        ::close (ownerLock);
        ::close (existsLock);
    }

    bool release (DWORD threadId)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            if (owner != threadId || recursion == 0)
                return false;
            if (--recursion == 0)
            {
                owner = 0;
                markOwned (false);
                ::flock (ownerLock, LOCK_UN);
            }
        }
        changed.notify_all();
        return true;
    }

    // The owning thread ended: the mutex is free, and abandoned.
    void abandonBy (DWORD threadId)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            if (owner != threadId || recursion == 0)
                return;
            owner = 0;
            recursion = 0;
            ::flock (ownerLock, LOCK_UN);
        }
        changed.notify_all();
    }

    // A mutex new on the machine has no earlier owner that abandoned it.
    void forgetEarlierOwners() { markOwned (false); }

    const std::string name;

private:
    bool tryAcquire (DWORD threadId) override
    {
        if (owner == threadId)
        {
            ++recursion;
            return true;
        }
        if (owner != 0)
            return false;
        if (::flock (ownerLock, LOCK_EX | LOCK_NB) != 0)
            return false;
        owner = threadId;
        recursion = 1;
        abandoned = wasOwned();
        markOwned (true);
        releaseWhenThreadEnds (weak_from_this());
        return true;
    }

    DWORD acquiredStatus() override
    {
        const bool wasAbandoned = abandoned;
        abandoned = false;
        return wasAbandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }

    // Another process can release the mutex without notifying us.
    int pollIntervalMs() const override { return 5; }

    bool wasOwned() const
    {
        char mark = 0;
        return ::pread (ownerLock, &mark, 1, 0) == 1 && mark == '1';
    }

    void markOwned (bool owned)
    {
        const char mark = owned ? '1' : '0';
        [[maybe_unused]] const auto written = ::pwrite (ownerLock, &mark, 1, 0);
    }

    // Each thread abandons, when it ends, the mutexes it still owns.
    static void releaseWhenThreadEnds (std::weak_ptr<NamedMutex> mutex)
    {
        thread_local std::vector<std::weak_ptr<NamedMutex>>* owned = nullptr;
        if (owned == nullptr)
        {
            owned = new std::vector<std::weak_ptr<NamedMutex>>();
            const DWORD self = GetCurrentThreadId();
            atThreadExit ([self]
            {
                std::unique_ptr<std::vector<std::weak_ptr<NamedMutex>>> list (owned);
                owned = nullptr;
                for (auto& entry : *list)
                    if (auto alive = entry.lock())
                        alive->abandonBy (self);
            });
        }
        owned->erase (std::remove_if (owned->begin(), owned->end(), [] (auto& entry) { return entry.expired(); }),
                      owned->end());
        owned->push_back (std::move (mutex));
    }

    const int existsLock;
    const int ownerLock;
    DWORD owner = 0;
    unsigned recursion = 0;
    bool abandoned = false;
};

namespace
{
std::mutex registryLock;
std::map<std::string, std::weak_ptr<NamedMutex>> registry;

enum class Mode { create, createOwned, open };

// Finds the mutex in this process or on the machine, or creates it.
std::shared_ptr<NamedMutex> obtain (const std::string& name, Mode mode, bool& existed)
{
    std::lock_guard<std::mutex> guard (registryLock);
    if (auto known = registry[name].lock())
    {
        existed = true;
        return known;
    }

    makeDirectories (StandinObjectDirectory());
    const auto base = fileNameFor (name);
    const NameGuard nameGuard (base);
    if (! nameGuard.held())
        return nullptr;
    const int existsFd = openLockFile (base + ".exists");
    if (existsFd < 0)
        return nullptr;

    // Nobody on the machine holds the mutex when the exclusive lock is free.
    // Under the guard only holders of a share can stand in the way of the
    // share, so waiting for it cannot hang.
    existed = ::flock (existsFd, LOCK_EX | LOCK_NB) != 0;
    if (! existed && mode == Mode::open)
    {
        ::close (existsFd);
        return nullptr;
    }
    if (! lockWaiting (existsFd, LOCK_SH))
    {
        ::close (existsFd);
        return nullptr;
    }
    const int ownerFd = openLockFile (base + ".owner");
    if (ownerFd < 0)
    {
        ::close (existsFd);
        return nullptr;
    }
    auto created = std::make_shared<NamedMutex> (name, existsFd, ownerFd);
    if (! existed)
        created->forgetEarlierOwners();
    // Owned before the guard lets another process open it, as a mutex
    // created with its owner is.
    if (! existed && mode == Mode::createOwned)
        created->wait (0);
    registry[name] = created;
    return created;
}
} // namespace
} // namespace standin

using namespace standin;

STANDIN_API HANDLE WINAPI CreateMutexA (LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    bool existed = false;
    std::shared_ptr<NamedMutex> mutex;
    if (name == nullptr)
    {
        int fds[2] = { openLockFile ("/dev/null"), openLockFile ("/dev/null") };
        mutex = std::make_shared<NamedMutex> ("", fds[0], fds[1]);
        if (initialOwner)
            mutex->wait (0);
    }
    else
        mutex = obtain (name, initialOwner ? Mode::createOwned : Mode::create, existed);

    if (! mutex)
    {
        SetLastError (ERROR_ACCESS_DENIED);
        return nullptr;
    }
    HANDLE handle = HandleTable::instance().add (mutex);
    SetLastError (existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

STANDIN_API HANDLE WINAPI OpenMutexA (DWORD, BOOL, LPCSTR name)
{
    bool existed = false;
    auto mutex = name != nullptr ? obtain (name, Mode::open, existed) : nullptr;
    if (! mutex)
    {
        SetLastError (ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return HandleTable::instance().add (mutex);
}

STANDIN_API BOOL WINAPI ReleaseMutex (HANDLE handle)
{
    auto mutex = HandleTable::instance().get<NamedMutex> (handle);
    if (! mutex)
    {
        SetLastError (ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (! mutex->release (GetCurrentThreadId()))
    {
        SetLastError (ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

STANDIN_API const char* StandinObjectDirectory()
{
    static const std::string directory = []
    {
        if (const char* explicitDir = std::getenv ("STANDIN_OBJECTS"); explicitDir != nullptr && *explicitDir != 0)
            return std::string (explicitDir);
        if (const char* bench = std::getenv (seam::kBenchDirectoryVariable); bench != nullptr && *bench != 0)
            return std::string (bench) + "/objects";
        return "/tmp/standin-" + std::to_string (::getuid()) + "/objects";
    }();
    return directory.c_str();
}
