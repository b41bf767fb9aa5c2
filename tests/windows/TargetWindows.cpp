// The conformance checks' machine on Windows (and Wine): processes, files and
// the registry of the real system. Fixture files are built beside the
// program, in fixtures\<name>.dll, each carrying one version resource.
#include "Target.h"

#include <cstring>

namespace conformance
{
namespace
{
std::string programPath()
{
    char path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameA (nullptr, path, sizeof path);
    return length > 0 && length < sizeof path ? std::string (path, length) : std::string();
}

std::string programFolder()
{
    const auto path = programPath();
    const auto slash = path.find_last_of ("\\/");
    return slash == std::string::npos ? std::string (".") : path.substr (0, slash);
}

std::string windowsFolder()
{
    char folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA (folder, sizeof folder);
    return length > 0 && length < sizeof folder ? std::string (folder, length) : std::string();
}

std::string fixtureFile (const VersionFixture& fixture)
{
    return programFolder() + "\\fixtures\\" + fixture.name + ".dll";
}

std::string quoted (const std::string& text)
{
    return "\"" + text + "\"";
}

// What the fixtures made, so that clearFixtures can take it away again.
std::vector<std::string> placedFiles;
std::vector<HANDLE> lockedFiles;
std::vector<std::pair<HKEY, std::string>> writtenKeys;
} // namespace

int runSelf (const std::vector<std::string>& arguments)
{
    std::string commandLine = quoted (programPath());
    for (const auto& argument : arguments)
        commandLine += " " + quoted (argument);

    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (! CreateProcessA (nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject (process.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL known = GetExitCodeProcess (process.hProcess, &code);
    CloseHandle (process.hThread);
    CloseHandle (process.hProcess);
    return known ? static_cast<int> (code) : -1;
}

bool fixturesAvailable (std::string& why)
{
    for (const auto& fixture : versionFixtures())
        if (GetFileAttributesA (fixtureFile (fixture).c_str()) == INVALID_FILE_ATTRIBUTES)
        {
            why = fixtureFile (fixture) + " is missing";
            return false;
        }
    if (windowsFolder().empty())
    {
        why = "the Windows folder is unknown";
        return false;
    }
    return true;
}

bool placeVersionedFile (const std::string& path, const VersionFixture& fixture)
{
    placedFiles.push_back (path);
    return CopyFileA (fixtureFile (fixture).c_str(), (windowsFolder() + "\\" + path).c_str(), FALSE) != FALSE;
}

bool placePlainFile (const std::string& path)
{
    placedFiles.push_back (path);
    HANDLE file = CreateFileA ((windowsFolder() + "\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const char text[] = "not an executable file";
    DWORD written = 0;
    const BOOL ok = WriteFile (file, text, sizeof text, &written, nullptr);
    CloseHandle (file);
    return ok && written == sizeof text;
}

bool lockWindowsFile (const std::string& path)
{
    HANDLE file = CreateFileA ((windowsFolder() + "\\" + path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    lockedFiles.push_back (file);
    return true;
}

bool removeWindowsFile (const std::string& path)
{
    const auto full = windowsFolder() + "\\" + path;
    return DeleteFileA (full.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool writeRegistryText (HKEY root, const std::string& key, const std::string& name, const std::string& value)
{
    writtenKeys.emplace_back (root, key);
    HKEY opened = nullptr;
    if (RegCreateKeyExA (root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS status = RegSetValueExA (opened, name.c_str(), 0, REG_SZ,
                                           reinterpret_cast<const BYTE*> (value.c_str()),
                                           static_cast<DWORD> (value.size() + 1));
    RegCloseKey (opened);
    return status == ERROR_SUCCESS;
}

void clearFixtures()
{
    for (HANDLE file : lockedFiles)
        CloseHandle (file);
    lockedFiles.clear();
    for (const auto& path : placedFiles)
        removeWindowsFile (path);
    placedFiles.clear();
    for (const auto& [root, key] : writtenKeys)
    {
        RegDeleteTreeA (root, key.c_str());
        RegDeleteKeyA (root, key.c_str());
    }
    writtenKeys.clear();
}
} // namespace conformance
