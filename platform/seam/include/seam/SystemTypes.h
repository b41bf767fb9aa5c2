// What the simulated PC's system side is made of, in the seam's own words:
// the registry's roots, a file with its version resource, the Windows
// version and the audio output devices. The stand-in reads them through
// seam/SystemSource.h; the bench stores them and hands them to its API's
// callers under its own names.
#pragma once

#include "standin/types.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace seam
{
enum class RegistryRoot
{
    currentUser,  // HKEY_CURRENT_USER
    localMachine  // HKEY_LOCAL_MACHINE
};

struct MachineFile
{
    bool opens = true;             // false: CreateFileA refuses it with a sharing violation
    bool hasVersionResource = true;
    // ProductVersion per language and code page block ("040904B0", "04090000").
    std::map<std::string, std::string> productVersions;
};

struct WindowsVersion
{
    uint32_t platformId = 2; // VER_PLATFORM_WIN32_NT
    uint32_t major = 5;
    uint32_t minor = 1;
    uint32_t build = 2600;
    std::string service = "Service Pack 3";
    bool queryFails = false; // GetVersionExA fails
};

struct WaveOutDevice
{
    std::string productName;                  // the caps cut it to 31 characters
    std::optional<std::u16string> interfacePath; // none: the driver does not answer the query
};

struct DirectSoundDevice
{
    std::optional<GUID> guid; // none: handed out without a GUID
    std::string description;
    std::string module;
};
} // namespace seam
