// The simulated PC's system side: registry, files, Windows version and
// folder, audio devices; one state behind one lock, read by the stand-in
// through seam/SystemSource.h.
#include "MachineState.h"

#include "standin/registry.h"

#include <atomic>
#include <map>
#include <mutex>

namespace bench
{
namespace detail
{
namespace
{
std::mutex machineLock;
std::atomic<long> keysOpen { 0 };
std::atomic<long> keysOpenedSinceReset { 0 };
std::atomic<long> filesOpen { 0 };

MachineData& data()
{
    // Never destroyed: libraries unloading after static destruction may still ask.
    static auto* machine = new MachineData();
    return *machine;
}

std::string trimmedKey (const std::string& key)
{
    size_t begin = 0;
    size_t end = key.size();
    while (begin < end && key[begin] == '\\')
        ++begin;
    while (end > begin && key[end - 1] == '\\')
        --end;
    return foldCase (key.substr (begin, end - begin));
}

std::map<std::string, RegistryKey>& keysOf (MachineData& machine, RegistryRoot root)
{
    return machine.keys[root == RegistryRoot::currentUser ? 0 : 1];
}
} // namespace

void storeValue (MachineData& machine, RegistryRoot root, const std::string& key, const std::string& name,
                 RegistryValue value)
{
    keysOf (machine, root)[trimmedKey (key)].values[foldCase (name)] = std::move (value);
}

void storeKey (MachineData& machine, RegistryRoot root, const std::string& key)
{
    keysOf (machine, root)[trimmedKey (key)];
}

void storeFile (MachineData& machine, const std::string& path, MachineFile file)
{
    machine.files[foldCase (path)] = std::move (file);
}

RegistryValue textValue (const std::string& text)
{
    RegistryValue value { REG_SZ, std::vector<unsigned char> (text.begin(), text.end()) };
    value.bytes.push_back (0);
    return value;
}

RegistryValue numberValue (uint32_t number)
{
    RegistryValue value { REG_DWORD, {} };
    for (int shift = 0; shift < 32; shift += 8)
        value.bytes.push_back (static_cast<unsigned char> (number >> shift)); // little-endian, as Windows stores it
    return value;
}

void replaceMachine (MachineData machine)
{
    std::lock_guard<std::mutex> guard (machineLock);
    data() = std::move (machine);
}

} // namespace detail

using detail::machineLock;

namespace
{
void store (RegistryRoot root, const std::string& key, const std::string& name, detail::RegistryValue value)
{
    std::lock_guard<std::mutex> guard (machineLock);
    detail::storeValue (detail::data(), root, key, name, std::move (value));
}
} // namespace

void setRegistryText (RegistryRoot root, const std::string& key, const std::string& name, const std::string& text)
{
    store (root, key, name, detail::textValue (text));
}

void setRegistryNumber (RegistryRoot root, const std::string& key, const std::string& name, uint32_t number)
{
    store (root, key, name, detail::numberValue (number));
}

void setRegistryData (RegistryRoot root, const std::string& key, const std::string& name, uint32_t type,
                      const std::vector<unsigned char>& bytes)
{
    store (root, key, name, detail::RegistryValue { type, bytes });
}

void addRegistryKey (RegistryRoot root, const std::string& key)
{
    std::lock_guard<std::mutex> guard (machineLock);
    detail::storeKey (detail::data(), root, key);
}

size_t openRegistryKeys() { return static_cast<size_t> (detail::keysOpen.load()); }

size_t registryKeysOpened() { return static_cast<size_t> (detail::keysOpenedSinceReset.load()); }

MachineFile fileWithProductVersion (const std::string& version, const std::string& block)
{
    MachineFile file;
    file.productVersions[block] = version;
    return file;
}

void addFile (const std::string& path, MachineFile file)
{
    std::lock_guard<std::mutex> guard (machineLock);
    detail::storeFile (detail::data(), path, std::move (file));
}

void removeFile (const std::string& path)
{
    std::lock_guard<std::mutex> guard (machineLock);
    detail::data().files.erase (detail::foldCase (path));
}

size_t openFileHandles() { return static_cast<size_t> (detail::filesOpen.load()); }

void setWindowsVersion (const WindowsVersion& version)
{
    std::lock_guard<std::mutex> guard (machineLock);
    detail::data().version = version;
}

WindowsVersion windowsVersion()
{
    return seam::windowsVersion();
}

void setWindowsFolder (const std::string& folder)
{
    std::lock_guard<std::mutex> guard (machineLock);
    detail::data().folder = folder;
}

std::string windowsFolder()
{
    return seam::windowsFolder();
}

std::string inWindowsFolder (const std::string& relative)
{
    return windowsFolder() + "\\" + relative;
}

void addWaveOutDevice (const WaveOutDevice& device)
{
    std::lock_guard<std::mutex> guard (machineLock);
    detail::data().waveOut.push_back (device);
}

void addDirectSoundDevice (const DirectSoundDevice& device)
{
    std::lock_guard<std::mutex> guard (machineLock);
    detail::data().directSound.push_back (device);
}

void setPrimarySoundDriverName (const std::string& description)
{
    std::lock_guard<std::mutex> guard (machineLock);
    detail::data().primaryDriver = description;
}

void resetMachine()
{
    detail::replaceMachine (detail::MachineData {});
    detail::keysOpenedSinceReset = 0;
}
} // namespace bench

// The reads the stand-in makes (seam/SystemSource.h).
namespace seam
{
using bench::detail::data;
using bench::detail::filesOpen;
using bench::detail::keysOf;
using bench::detail::keysOpen;
using bench::detail::keysOpenedSinceReset;
using bench::detail::machineLock;
using bench::detail::trimmedKey;

bool registryKeyExists (bench::RegistryRoot root, const std::string& key)
{
    const auto wanted = trimmedKey (key);
    if (wanted.empty())
        return true; // the root itself
    std::lock_guard<std::mutex> guard (machineLock);
    const auto& keys = keysOf (data(), root);
    if (keys.count (wanted) != 0)
        return true;
    // The keys below it sort together, right from its path with a backslash.
    const auto below = wanted + "\\";
    const auto next = keys.lower_bound (below);
    return next != keys.end() && next->first.compare (0, below.size(), below) == 0;
}

std::optional<RegistryValue> registryValue (bench::RegistryRoot root, const std::string& key, const std::string& name)
{
    std::lock_guard<std::mutex> guard (machineLock);
    const auto& keys = keysOf (data(), root);
    const auto found = keys.find (trimmedKey (key));
    if (found == keys.end())
        return std::nullopt;
    const auto value = found->second.values.find (foldCase (name));
    if (value == found->second.values.end())
        return std::nullopt;
    return value->second;
}

std::optional<bench::MachineFile> machineFile (const std::string& path)
{
    std::lock_guard<std::mutex> guard (machineLock);
    const auto found = data().files.find (foldCase (path));
    if (found == data().files.end())
        return std::nullopt;
    return found->second;
}

std::vector<bench::WaveOutDevice> waveOutDevices()
{
    std::lock_guard<std::mutex> guard (machineLock);
    return data().waveOut;
}

std::vector<bench::DirectSoundDevice> directSoundDevices()
{
    std::lock_guard<std::mutex> guard (machineLock);
    return data().directSound;
}

std::string primarySoundDriverName()
{
    std::lock_guard<std::mutex> guard (machineLock);
    return data().primaryDriver;
}

bench::WindowsVersion windowsVersion()
{
    std::lock_guard<std::mutex> guard (machineLock);
    return data().version;
}

std::string windowsFolder()
{
    std::lock_guard<std::mutex> guard (machineLock);
    return data().folder;
}

void registryKeyOpened()
{
    ++keysOpen;
    ++keysOpenedSinceReset;
}
void registryKeyClosed() { --keysOpen; }
void machineFileOpened() { ++filesOpen; }
void machineFileClosed() { --filesOpen; }
} // namespace seam
