// What the simulated PC's system side holds, read by the stand-in's
// registry, version, file and audio calls. Each read takes the machine's
// lock for itself and hands out a copy, so callers never hold it.
#pragma once

#include "bench/Machine.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench::detail
{
struct RegistryValue
{
    uint32_t type = 0;
    std::vector<unsigned char> bytes;
};

struct RegistryKey
{
    std::map<std::string, RegistryValue> values; // by folded name
};

// A whole machine description.
struct MachineData
{
    std::map<std::string, RegistryKey> keys[2]; // by folded path without outer backslashes, per root
    std::map<std::string, MachineFile> files;    // by folded path
    WindowsVersion version;
    std::string folder = "C:\\WINDOWS";
    std::vector<WaveOutDevice> waveOut;
    std::vector<DirectSoundDevice> directSound;
    std::string primaryDriver = "Primary Sound Driver";
};

void storeValue (MachineData& machine, RegistryRoot root, const std::string& key, const std::string& name,
                 RegistryValue value);
void storeKey (MachineData& machine, RegistryRoot root, const std::string& key);
void storeFile (MachineData& machine, const std::string& path, MachineFile file);
RegistryValue textValue (const std::string& text);
RegistryValue numberValue (uint32_t number);

// Puts `machine` in place of the current description, all at once.
void replaceMachine (MachineData machine);

bool registryKeyExists (RegistryRoot root, const std::string& key);
std::optional<RegistryValue> registryValue (RegistryRoot root, const std::string& key, const std::string& name);

std::optional<MachineFile> machineFile (const std::string& path);

std::vector<WaveOutDevice> waveOutDevices();
std::vector<DirectSoundDevice> directSoundDevices();
std::string primarySoundDriverName();

// Handles the stand-in holds open, for the counts the tests read.
void registryKeyOpened();
void registryKeyClosed();
void machineFileOpened();
void machineFileClosed();

// Without regard to case, as Windows compares names (ASCII letters only).
std::string foldCase (std::string text);
} // namespace bench::detail
