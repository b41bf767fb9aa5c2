#include "WindowsVersion.h"

#include "win32.h"

namespace hidbridge
{
namespace
{
bool queryVersion (OSVERSIONINFOA& info)
{
    info = OSVERSIONINFOA {};
    info.dwOSVersionInfoSize = sizeof (info);
    return GetVersionExA (&info) != FALSE;
}

WindowsClass classifyNineX (const OSVERSIONINFOA& info)
{
    const DWORD major = info.dwMajorVersion;
    const DWORD minor = info.dwMinorVersion;
    if (major < 4 || (major == 4 && minor == 0))
        return windowsOlder;
    if (major == 4 && minor == 10)
        // The second edition of 4.10 says so in its service text.
        return info.szCSDVersion[0] == ' ' && info.szCSDVersion[1] == 'A' ? windows98SecondEdition : windowsOlder;
    if (major == 4 && minor == 90)
        return windowsMe;
    return windowsOther;
}

WindowsClass classifyNt (const OSVERSIONINFOA& info)
{
    if (info.dwMajorVersion < 5)
        return windowsOlder;
    if (info.dwMajorVersion == 5 && info.dwMinorVersion == 0)
        return windows2000;
    if (info.dwMajorVersion == 5 && info.dwMinorVersion == 1)
        return windowsXP;
    return windowsOther;
}
} // namespace

WindowsClass classifyWindows()
{
    OSVERSIONINFOA info;
    if (! queryVersion (info))
        return windowsOther;
    switch (info.dwPlatformId)
    {
        case VER_PLATFORM_WIN32s: return windowsOlder;
        case VER_PLATFORM_WIN32_WINDOWS: return classifyNineX (info);
        case VER_PLATFORM_WIN32_NT: return classifyNt (info);
        default: return windowsOther;
    }
}

bool windowsIsNt5OrLater()
{
    OSVERSIONINFOA info;
    return queryVersion (info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 5;
}
} // namespace hidbridge
