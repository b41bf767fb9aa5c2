// What the library relies on from the stand-in's registry, version, Windows
// and audio calls.
#include "AudioQueryFixture.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using bench::RegistryRoot;

struct Opened
{
    LSTATUS status;
    HKEY key;
};

Opened openKey (HKEY parent, const char* path, REGSAM access = KEY_READ)
{
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExA (parent, path, 0, access, &key);
    return { status, key };
}
} // namespace

using StandinMachineCalls = AudioQueryTest;

TEST_F (StandinMachineCalls, RegistryKeysOpenAlongTheirPathWithoutRegardToCase)
{
    bench::setRegistryText (RegistryRoot::currentUser, "SOFTWARE\\Maker\\Product", "Path", "x");
    bench::setRegistryText (RegistryRoot::currentUser, "SOFTWARE\\Maker Two", "Path", "y");
    struct Case
    {
        HKEY root;
        const char* path;
        LSTATUS status;
    };
    const Case cases[] = {
        { HKEY_CURRENT_USER, "SOFTWARE", ERROR_SUCCESS },
        { HKEY_CURRENT_USER, "software\\maker", ERROR_SUCCESS },
        { HKEY_CURRENT_USER, "SOFTWARE\\Maker\\Product", ERROR_SUCCESS },
        { HKEY_CURRENT_USER, "SOFTWARE\\Maker\\Product\\", ERROR_SUCCESS },
        { HKEY_CURRENT_USER, "SOFTWARE\\Maker\\Other", ERROR_FILE_NOT_FOUND },
        { HKEY_CURRENT_USER, "SOFTWARE\\Mak", ERROR_FILE_NOT_FOUND },
        { HKEY_CURRENT_USER, "SOFT", ERROR_FILE_NOT_FOUND },
        { HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker", ERROR_FILE_NOT_FOUND },
        { HKEY_CURRENT_USER, "", ERROR_SUCCESS },
    };
    for (const auto& c : cases)
    {
        const auto opened = openKey (c.root, c.path);
        EXPECT_EQ (opened.status, c.status) << c.path;
        EXPECT_EQ (opened.key != nullptr, c.status == ERROR_SUCCESS) << c.path;
        if (opened.key != nullptr)
        {
            EXPECT_EQ (RegCloseKey (opened.key), ERROR_SUCCESS);
        }
    }

    // Opening below an opened key.
    const auto software = openKey (HKEY_CURRENT_USER, "Software");
    ASSERT_EQ (software.status, ERROR_SUCCESS);
    const auto product = openKey (software.key, "MAKER\\product");
    ASSERT_EQ (product.status, ERROR_SUCCESS);
    EXPECT_EQ (bench::openRegistryKeys(), 2u);
    char data[8] = {};
    DWORD size = sizeof data;
    EXPECT_EQ (RegQueryValueExA (product.key, "path", nullptr, nullptr, reinterpret_cast<LPBYTE> (data), &size),
               ERROR_SUCCESS);
    EXPECT_STREQ (data, "x");
    EXPECT_EQ (RegCloseKey (product.key), ERROR_SUCCESS);
    EXPECT_EQ (RegCloseKey (product.key), ERROR_INVALID_HANDLE);
    EXPECT_EQ (RegCloseKey (software.key), ERROR_SUCCESS);
    EXPECT_EQ (bench::openRegistryKeys(), 0u);
}

TEST_F (StandinMachineCalls, RegistryValuesReportTheirSizeAndRefuseShortBuffers)
{
    bench::setRegistryText (RegistryRoot::localMachine, "SYSTEM\\Node", "Text", "abcdef");
    bench::setRegistryData (RegistryRoot::localMachine, "SYSTEM\\Node", "Raw", REG_SZ, { 'x', 'y', 'z' });
    const auto node = openKey (HKEY_LOCAL_MACHINE, "SYSTEM\\Node");
    ASSERT_EQ (node.status, ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ (RegQueryValueExA (node.key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ (size, 7u) << "the terminator counts";
    EXPECT_EQ (type, REG_SZ);

    char data[16];
    std::memset (data, '#', sizeof data);
    size = 6;
    EXPECT_EQ (RegQueryValueExA (node.key, "Text", nullptr, nullptr, reinterpret_cast<LPBYTE> (data), &size),
               ERROR_MORE_DATA);
    EXPECT_EQ (size, 7u);
    EXPECT_EQ (data[0], '#') << "nothing is written into a short buffer";
    size = 7;
    EXPECT_EQ (RegQueryValueExA (node.key, "Text", nullptr, nullptr, reinterpret_cast<LPBYTE> (data), &size),
               ERROR_SUCCESS);
    EXPECT_STREQ (data, "abcdef");

    std::memset (data, '#', sizeof data);
    size = sizeof data;
    EXPECT_EQ (RegQueryValueExA (node.key, "Raw", nullptr, nullptr, reinterpret_cast<LPBYTE> (data), &size),
               ERROR_SUCCESS);
    EXPECT_EQ (size, 3u) << "a text stored without terminator counts none";
    EXPECT_EQ (std::string (data, 5), std::string ("xyz\0#", 5)) << "but gets one where there is room";

    EXPECT_EQ (RegQueryValueExA (node.key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ (RegQueryValueExA (nullptr, "Text", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    RegCloseKey (node.key);
}

TEST_F (StandinMachineCalls, ATextThatFillsTheBufferExactlyComesWithoutTerminator)
{
    struct Case
    {
        const char* label;
        std::vector<unsigned char> stored;
        DWORD room;
        LSTATUS status;
        DWORD size;
        std::string written; // the buffer's first `room` + 1 bytes afterwards
    };
    const Case cases[] = {
        { "unterminated, exact fit", { 'a', 'b', 'c' }, 3, ERROR_SUCCESS, 3, "abc#" },
        { "unterminated, one byte short", { 'a', 'b', 'c' }, 2, ERROR_MORE_DATA, 3, "###" },
        { "unterminated, room to spare", { 'a', 'b', 'c' }, 4, ERROR_SUCCESS, 3, std::string ("abc\0#", 5) },
        { "terminated, exact fit", { 'a', 'b', 'c', 0 }, 4, ERROR_SUCCESS, 4, std::string ("abc\0#", 5) },
        { "terminated, room for the characters only", { 'a', 'b', 'c', 0 }, 3, ERROR_MORE_DATA, 4, "####" },
        { "empty, no room", {}, 0, ERROR_SUCCESS, 0, "#" },
    };
    for (const auto& c : cases)
    {
        bench::resetMachine();
        bench::setRegistryData (RegistryRoot::currentUser, "SOFTWARE\\Maker", "Text", REG_SZ, c.stored);
        const auto maker = openKey (HKEY_CURRENT_USER, "SOFTWARE\\Maker");
        ASSERT_EQ (maker.status, ERROR_SUCCESS) << c.label;
        std::vector<char> buffer (c.room + 1, '#');
        DWORD size = c.room;
        DWORD type = REG_NONE;
        EXPECT_EQ (RegQueryValueExA (maker.key, "Text", nullptr, &type, reinterpret_cast<LPBYTE> (buffer.data()), &size),
                   c.status)
            << c.label;
        EXPECT_EQ (size, c.size) << c.label;
        EXPECT_EQ (type, DWORD (REG_SZ)) << c.label;
        EXPECT_EQ (std::string (buffer.data(), buffer.size()), c.written) << c.label;
        RegCloseKey (maker.key);
    }
}

TEST_F (StandinMachineCalls, TheLocalMachineKeysOpenForReadingOnly)
{
    bench::addRegistryKey (RegistryRoot::localMachine, "SYSTEM\\Node");
    bench::addRegistryKey (RegistryRoot::currentUser, "SOFTWARE\\Mine");
    for (const REGSAM access : { REGSAM (KEY_WRITE), REGSAM (KEY_ALL_ACCESS), REGSAM (KEY_READ | KEY_SET_VALUE) })
        EXPECT_EQ (openKey (HKEY_LOCAL_MACHINE, "SYSTEM\\Node", access).status, ERROR_ACCESS_DENIED) << access;
    const auto mine = openKey (HKEY_CURRENT_USER, "SOFTWARE\\Mine", KEY_ALL_ACCESS);
    EXPECT_EQ (mine.status, ERROR_SUCCESS);
    RegCloseKey (mine.key);
    EXPECT_EQ (bench::openRegistryKeys(), 0u);
}

TEST_F (StandinMachineCalls, WindowsFolderAndVersion)
{
    char folder[16];
    std::memset (folder, '#', sizeof folder);
    EXPECT_EQ (GetWindowsDirectoryA (folder, 10), 11u) << "the size needed, terminator included";
    EXPECT_EQ (folder[0], '#');
    EXPECT_EQ (GetWindowsDirectoryA (folder, 11), 10u);
    EXPECT_STREQ (folder, "C:\\WINDOWS");

    OSVERSIONINFOA version {};
    version.dwOSVersionInfoSize = sizeof version - 1;
    EXPECT_FALSE (GetVersionExA (&version));
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE (GetVersionExA (&version));
    EXPECT_EQ (version.dwPlatformId, DWORD (VER_PLATFORM_WIN32_NT));
    EXPECT_EQ (version.dwMajorVersion, 5u);
    EXPECT_EQ (version.dwMinorVersion, 1u);

    // A service text longer than the record holds is cut and terminated.
    bench::WindowsVersion longService;
    longService.service = std::string (200, 's');
    bench::setWindowsVersion (longService);
    ASSERT_TRUE (GetVersionExA (&version));
    EXPECT_EQ (std::string (version.szCSDVersion), std::string (127, 's'));
}

TEST_F (StandinMachineCalls, VersionBlocksAreReadWithinWhatWasCopied)
{
    const char* const file = "C:\\WINDOWS\\System32\\Probe.dll";
    bench::MachineFile described;
    described.productVersions = { { "040904B0", "1.0.0.7" }, { "04090000", std::string (100, 'v') } };
    bench::addFile (file, described);
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeA (file, &handle);
    EXPECT_EQ (handle, 0u);
    ASSERT_GT (size, 0u);

    auto block = std::make_unique<unsigned char[]> (size);
    ASSERT_TRUE (GetFileVersionInfoA (file, 0, size, block.get()));
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE (VerQueryValueA (block.get(), "\\stringfileinfo\\040904b0\\productversion", &value, &length));
    EXPECT_STREQ (static_cast<const char*> (value), "1.0.0.7");
    EXPECT_EQ (length, 8u);
    EXPECT_FALSE (VerQueryValueA (block.get(), "\\StringFileInfo\\040704B0\\ProductVersion", &value, &length));

    // A buffer cut short: the record that did not fit whole is not found (the
    // Unicode block's, which lies last), what is found lies within the copy,
    // and nothing is read beyond it (the address sanitizer watches the size).
    for (int shorter = int (size) - 1; shorter >= 12; shorter -= 13)
    {
        auto partial = std::make_unique<unsigned char[]> (size_t (shorter));
        ASSERT_TRUE (GetFileVersionInfoA (file, 0, DWORD (shorter), partial.get()));
        EXPECT_FALSE (VerQueryValueA (partial.get(), "\\StringFileInfo\\040904B0\\ProductVersion", &value, &length))
            << shorter;
        if (VerQueryValueA (partial.get(), "\\StringFileInfo\\04090000\\ProductVersion", &value, &length))
        {
            EXPECT_LE (static_cast<unsigned char*> (value) + length, partial.get() + shorter) << shorter;
        }
    }
    EXPECT_EQ (GetFileVersionInfoSizeA ("C:\\WINDOWS\\System32\\Missing.dll", &handle), 0u);
}

TEST_F (StandinMachineCalls, MachineFilesOpenForReadingOnly)
{
    const char* const file = "C:\\WINDOWS\\System32\\Probe.dll";
    bench::addFile (file, bench::fileWithProductVersion ("1"));
    HANDLE handle = CreateFileA ("c:\\windows\\SYSTEM32\\probe.DLL", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE (handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ (bench::openFileHandles(), 1u);
    EXPECT_TRUE (CloseHandle (handle));
    EXPECT_EQ (bench::openFileHandles(), 0u);

    EXPECT_EQ (CreateFileA (file, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ (GetLastError(), DWORD (ERROR_ACCESS_DENIED));
    EXPECT_EQ (CreateFileA ("C:\\WINDOWS\\System32\\Other.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr),
               INVALID_HANDLE_VALUE);
    EXPECT_EQ (GetLastError(), DWORD (ERROR_FILE_NOT_FOUND));
}

TEST_F (StandinMachineCalls, WaveOutCapsAndInterfacePaths)
{
    bench::addWaveOutDevice ({ std::string (40, 'n'), u"\\\\?\\usb#path" });
    bench::addWaveOutDevice ({ "No path", std::nullopt });
    ASSERT_EQ (waveOutGetNumDevs(), 2u);

    WAVEOUTCAPSA caps;
    std::memset (&caps, '#', sizeof caps);
    ASSERT_EQ (waveOutGetDevCapsA (0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ (std::string (caps.szPname), std::string (31, 'n'));
    EXPECT_EQ (waveOutGetDevCapsA (2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ (waveOutGetDevCapsA (0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);

    auto device = [] (UINT_PTR id) { return reinterpret_cast<HWAVEOUT> (id); };
    ULONG bytes = 0;
    ASSERT_EQ (waveOutMessage (device (0), DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR> (&bytes), 0),
               MMSYSERR_NOERROR);
    EXPECT_EQ (bytes, 26u) << "12 characters and the terminator, two bytes each";
    std::vector<WCHAR> path (bytes / 2, u'#');
    EXPECT_EQ (waveOutMessage (device (0), DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR> (path.data()), bytes - 2),
               MMSYSERR_INVALPARAM);
    EXPECT_EQ (path[0], u'#') << "nothing is written into a short buffer";
    ASSERT_EQ (waveOutMessage (device (0), DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR> (path.data()), bytes),
               MMSYSERR_NOERROR);
    EXPECT_EQ (std::u16string (path.data()), u"\\\\?\\usb#path");
    EXPECT_EQ (waveOutMessage (device (1), DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR> (&bytes), 0),
               MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ (waveOutMessage (device (2), DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR> (&bytes), 0),
               MMSYSERR_INVALHANDLE);
}

namespace
{
BOOL CALLBACK countUntilSecond (LPGUID, LPCSTR, LPCSTR, LPVOID context)
{
    return ++*static_cast<int*> (context) < 2;
}
} // namespace

TEST_F (StandinMachineCalls, DirectSoundListsNothingWithoutDevicesAndStopsWhenAsked)
{
    int calls = 0;
    EXPECT_EQ (DirectSoundEnumerateA (countUntilSecond, &calls), DS_OK);
    EXPECT_EQ (calls, 0) << "no primary driver without devices";

    for (int i = 0; i < 3; ++i)
        bench::addDirectSoundDevice ({ GUID { 1u + i, 0, 0, {} }, "Device", "" });
    EXPECT_EQ (DirectSoundEnumerateA (countUntilSecond, &calls), DS_OK);
    EXPECT_EQ (calls, 2);
    EXPECT_NE (DirectSoundEnumerateA (nullptr, nullptr), DS_OK);
}
