// The simulated PC's system side, for tests in the same process: the
// registry, files with version resources, the Windows version and folder,
// and the audio output devices. A whole description can also be applied
// from its JSON form (docs/bench.md).
//
// Every function may be called from any thread.
#pragma once

#include "seam/SystemTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef BENCH_API
#  define BENCH_API __attribute__ ((visibility ("default")))
#endif

namespace bench
{
// Registry -----------------------------------------------------------------

using RegistryRoot = seam::RegistryRoot;

// Key paths and value names are matched without regard to case; the keys on
// the way to a key exist with it. An empty value name is the default value.
BENCH_API void setRegistryText (RegistryRoot root, const std::string& key, const std::string& name,
                                const std::string& text); // REG_SZ, stored with its terminator
BENCH_API void setRegistryNumber (RegistryRoot root, const std::string& key, const std::string& name,
                                  uint32_t number);        // REG_DWORD
// Any type with the bytes as given. RegQueryValueExA adds a terminator to a
// text stored without one, as Windows does.
BENCH_API void setRegistryData (RegistryRoot root, const std::string& key, const std::string& name, uint32_t type,
                                const std::vector<unsigned char>& bytes);
// An empty key with no values.
BENCH_API void addRegistryKey (RegistryRoot root, const std::string& key);

// Registry keys opened and not yet closed.
BENCH_API size_t openRegistryKeys();
// Registry keys opened since the machine was last reset, closed or not.
BENCH_API size_t registryKeysOpened();

// Files --------------------------------------------------------------------

using MachineFile = seam::MachineFile;

// A file with one product version in the given block.
BENCH_API MachineFile fileWithProductVersion (const std::string& version, const std::string& block = "040904B0");

// Paths are full paths, matched without regard to case.
BENCH_API void addFile (const std::string& path, MachineFile file);
BENCH_API void removeFile (const std::string& path);

// Handles to the machine's files opened and not yet closed.
BENCH_API size_t openFileHandles();

// Windows ------------------------------------------------------------------

using WindowsVersion = seam::WindowsVersion;

BENCH_API void setWindowsVersion (const WindowsVersion& version);
BENCH_API WindowsVersion windowsVersion();

// "C:\WINDOWS" until set; an empty folder makes GetWindowsDirectoryA fail.
BENCH_API void setWindowsFolder (const std::string& folder);
BENCH_API std::string windowsFolder();
// The folder followed by a backslash and `relative`.
BENCH_API std::string inWindowsFolder (const std::string& relative);

// Audio devices ------------------------------------------------------------

using WaveOutDevice = seam::WaveOutDevice;
// Numbered from 0 in the order added.
BENCH_API void addWaveOutDevice (const WaveOutDevice& device);

using DirectSoundDevice = seam::DirectSoundDevice;
// Enumerated in the order added, behind the primary driver, which comes
// first and without a GUID whenever there is at least one device.
BENCH_API void addDirectSoundDevice (const DirectSoundDevice& device);
BENCH_API void setPrimarySoundDriverName (const std::string& description);

// The whole description ----------------------------------------------------

// Back to the default machine: no registry values, no files, Windows XP
// (NT 5.1) in "C:\WINDOWS", no audio devices. Open keys and files stay valid
// until closed. The USB side and the language settings are not touched.
BENCH_API void resetMachine();

// Replaces the machine description with the JSON object `json` (keys in
// docs/bench.md): the machine is reset, then every section given is set. On
// a malformed description nothing changes and `error`, if given, says why.
BENCH_API bool applyMachineDescription (const std::string& json, std::string* error = nullptr);
} // namespace bench
