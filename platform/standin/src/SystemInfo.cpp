// The Windows version and folder of the simulated PC.
#include "seam/SystemSource.h"

#include "standin/version.h"

#include <algorithm>
#include <cstring>

STANDIN_API BOOL WINAPI GetVersionExA (LPOSVERSIONINFOA info)
{
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof (OSVERSIONINFOA))
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto version = seam::windowsVersion();
    if (version.queryFails)
    {
        SetLastError (ERROR_GEN_FAILURE);
        return FALSE;
    }
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = version.build;
    info->dwPlatformId = version.platformId;
    const size_t length = std::min (version.service.size(), sizeof (info->szCSDVersion) - 1);
    std::memcpy (info->szCSDVersion, version.service.data(), length);
    std::memset (info->szCSDVersion + length, 0, sizeof (info->szCSDVersion) - length);
    return TRUE;
}

STANDIN_API UINT WINAPI GetWindowsDirectoryA (LPSTR buffer, UINT size)
{
    const auto folder = seam::windowsFolder();
    if (folder.empty())
    {
        SetLastError (ERROR_PATH_NOT_FOUND);
        return 0;
    }
    const auto length = static_cast<UINT> (folder.size());
    if (buffer == nullptr || size <= length)
        return length + 1;
    std::memcpy (buffer, folder.c_str(), folder.size() + 1);
    return length;
}
