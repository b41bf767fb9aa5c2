// The conformance checks' machine on Linux: a second process is this program
// started again (it shares the named-object folder through the environment);
// files and registry values are the bench's.
#include "Target.h"

#include "bench/Machine.h"

#include <cerrno>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace conformance
{
int runSelf (const std::vector<std::string>& arguments)
{
    std::vector<std::string> words { "/proc/self/exe" };
    words.insert (words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    pid_t child = 0;
    if (::posix_spawn (&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

bool fixturesAvailable (std::string&)
{
    return true;
}

namespace
{
// The files placed, so that locking one keeps what it carries.
std::map<std::string, bench::MachineFile> placed;

bool place (const std::string& path, bench::MachineFile file)
{
    placed[path] = file;
    bench::addFile (bench::inWindowsFolder (path), file);
    return true;
}
} // namespace

bool placeVersionedFile (const std::string& path, const VersionFixture& fixture)
{
    bench::MachineFile file;
    for (const auto& block : fixture.blocks)
        file.productVersions[block.table] = block.productVersion;
    return place (path, file);
}

bool placePlainFile (const std::string& path)
{
    bench::MachineFile file;
    file.hasVersionResource = false;
    return place (path, file);
}

bool lockWindowsFile (const std::string& path)
{
    auto it = placed.find (path);
    if (it == placed.end())
        return false;
    auto locked = it->second;
    locked.opens = false;
    bench::addFile (bench::inWindowsFolder (path), locked);
    return true;
}

bool removeWindowsFile (const std::string& path)
{
    placed.erase (path);
    bench::removeFile (bench::inWindowsFolder (path));
    return true;
}

bool writeRegistryText (HKEY root, const std::string& key, const std::string& name, const std::string& value)
{
    if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE)
        return false;
    bench::setRegistryText (root == HKEY_CURRENT_USER ? bench::RegistryRoot::currentUser
                                                      : bench::RegistryRoot::localMachine,
                            key, name, value);
    return true;
}

void clearFixtures()
{
    placed.clear();
    bench::resetMachine();
}
} // namespace conformance
