// What the simulated PC's system side holds, behind the reads the stand-in
// makes through seam/SystemSource.h, and how a whole description is built
// and put in place.
#pragma once

#include "seam/SystemSource.h"

#include "bench/Machine.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench::detail
{
using seam::foldCase;
using seam::RegistryValue;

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
} // namespace bench::detail
