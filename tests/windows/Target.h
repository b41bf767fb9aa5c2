// What the conformance checks need from the machine that they cannot do
// through the Win32 subset itself: starting a second process, and setting up
// files with version resources and registry values. One implementation per
// target: the real system on Windows, the bench behind the stand-in elsewhere.
#pragma once

#include "win32.h"

#include <string>
#include <vector>

namespace conformance
{
// Runs this program again with `arguments`; the child's exit code, or -1 when
// it could not be started.
int runSelf (const std::vector<std::string>& arguments);

// The version resources a fixture file can carry: ProductVersion strings in
// string tables of the given language and code page ("040904B0").
struct VersionBlock
{
    const char* table;
    const char* productVersion;
};

struct VersionFixture
{
    const char* name; // also the file's stem on Windows
    std::vector<VersionBlock> blocks;
};

// The fixtures every target can provide, in a fixed order.
const std::vector<VersionFixture>& versionFixtures();

// True when this target can set up files and registry values; `why` tells
// what is missing otherwise.
bool fixturesAvailable (std::string& why);

// Places a file carrying the fixture's version resource at `path` below the
// Windows folder ("System32\\Drivers\\WLXCdc.sys"), or removes it.
bool placeVersionedFile (const std::string& path, const VersionFixture& fixture);
bool removeWindowsFile (const std::string& path);
// Places a file that carries no version resource.
bool placePlainFile (const std::string& path);
// Keeps a placed file open without sharing, until clearFixtures.
bool lockWindowsFile (const std::string& path);

// Writes a text value (REG_SZ), creating the key.
bool writeRegistryText (HKEY root, const std::string& key, const std::string& name, const std::string& value);

// Removes every file and registry key that the fixtures set up.
void clearFixtures();
} // namespace conformance
