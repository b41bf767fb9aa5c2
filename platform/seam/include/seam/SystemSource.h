// The seam between the stand-in's system calls (registry, file versions,
// Windows version and folder, audio devices, languages) and the simulated
// PC that answers them, which the bench implements. Every read takes the
// machine's lock for itself and hands out a copy, so callers never hold it.
#pragma once

#include "seam/SystemTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace seam
{
// Registry ------------------------------------------------------------------

struct RegistryValue
{
    uint32_t type = 0;
    std::vector<unsigned char> bytes;
};

// Key paths and value names match without regard to case; the root itself
// always exists, and so does every key on the way to a stored one.
bool registryKeyExists (RegistryRoot root, const std::string& key);
std::optional<RegistryValue> registryValue (RegistryRoot root, const std::string& key, const std::string& name);

// Files ---------------------------------------------------------------------

// The machine's file at this full path, matched without regard to case.
std::optional<MachineFile> machineFile (const std::string& path);

// Windows, audio --------------------------------------------------------------

WindowsVersion windowsVersion();
std::string windowsFolder();
std::vector<WaveOutDevice> waveOutDevices();
std::vector<DirectSoundDevice> directSoundDevices();
std::string primarySoundDriverName();

// Languages; unset fields mean "ask the real system" -------------------------

struct LocaleSettings
{
    std::optional<uint16_t> userLanguage;
    std::optional<std::vector<std::string>> installedLocales;
    bool enumerationFails = false;
};
LocaleSettings localeSettings();

// Handles the stand-in holds open, for the counts the bench's API reports -----

void registryKeyOpened();
void registryKeyClosed();
void machineFileOpened();
void machineFileClosed();

// Names compare as Windows compares them: without regard to the case of
// ASCII letters.
inline std::string foldCase (std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return text;
}
} // namespace seam
