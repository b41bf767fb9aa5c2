// The bench's machine description in its JSON form, as the stand-in's calls
// then answer it.
#include "AudioQueryFixture.h"

#include "bench/Locale.h"

#include <cstring>
#include <vector>

namespace
{
const char* const kFullDescription = R"({
  "windows": { "platform": 2, "major": 5, "minor": 0, "build": 2195, "service": "Service Pack 4",
               "folder": "D:\\WINNT" },
  "registry": {
    "HKEY_CURRENT_USER": { "SOFTWARE\\WLX-5151 ASIO": { "0": "\\\\?\\usb#vid_1ce8&pid_0140&mi_00#7&1a&0&0000#{x}" } },
    "HKLM": { "SYSTEM\\CurrentControlSet\\Enum\\USB\\Node": { "ParentIdPrefix": "8&2b&0", "Flags": 5 },
              "SOFTWARE\\Empty": {} }
  },
  "files": {
    "D:\\WINNT\\System32\\ZQT-818_Asio.dll": { "productVersion": "2.0.1" },
    "D:\\WINNT\\System32\\Drivers\\ZNRVMidi.sys": { "productVersion": { "04090000": "1.5" } },
    "D:\\WINNT\\System32\\Drivers\\WLXCdc.sys": { "versionResource": false },
    "D:\\Locked.sys": { "opens": false, "productVersion": "1" }
  },
  "waveOut": [ { "name": "WLX Audio", "interfacePath": "\\\\?\\usb#vid_1ce8&pid_0140\u00e9" }, { "name": "Legacy" } ],
  "directSound": [ { "guid": "{A0A0A0A0-1111-2222-0102-030405060708}", "description": "WLX Audio", "module": "wlx.sys" },
                   { "description": "No GUID", "guid": null },
                   { "guid": "b0b0b0b0-1111-2222-0102-0304050607ff", "description": "Lower case" } ],
  "primarySoundDriver": "Primary",
  "language": "0x0407",
  "locales": [ "00000407", "0000040C" ]
})";

std::string registryText (HKEY root, const char* key, const char* name, DWORD* type = nullptr)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA (root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return "(no key)";
    char data[300] = {};
    DWORD size = sizeof data;
    DWORD found = 0;
    const LSTATUS status = RegQueryValueExA (opened, name, nullptr, &found, reinterpret_cast<LPBYTE> (data), &size);
    RegCloseKey (opened);
    if (type != nullptr)
        *type = found;
    if (status != ERROR_SUCCESS)
        return "(no value)";
    return found == REG_DWORD ? std::to_string (data[0]) : std::string (data);
}

struct Enumerated
{
    bool hasGuid;
    GUID guid;
    std::string description;
    std::string module;
};

BOOL CALLBACK collect (LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context)
{
    static_cast<std::vector<Enumerated>*> (context)->push_back (
        { guid != nullptr, guid != nullptr ? *guid : GUID {}, description, module });
    return TRUE;
}

std::vector<Enumerated> directSoundDevices()
{
    std::vector<Enumerated> found;
    EXPECT_EQ (DirectSoundEnumerateA (collect, &found), DS_OK);
    return found;
}

std::vector<std::string> enumeratedLocales;

BOOL CALLBACK collectLocale (LPSTR locale)
{
    enumeratedLocales.push_back (locale);
    return TRUE;
}
} // namespace

class MachineDescription : public AudioQueryTest
{
protected:
    void TearDown() override
    {
        AudioQueryTest::TearDown();
        bench::useSystemLocale();
    }
};

TEST_F (MachineDescription, EverySectionReachesTheCallsThatAnswerFromIt)
{
    std::string error = "untouched";
    ASSERT_TRUE (bench::applyMachineDescription (kFullDescription, &error)) << error;
    EXPECT_EQ (error, "");

    OSVERSIONINFOA version {};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE (GetVersionExA (&version));
    EXPECT_EQ (version.dwPlatformId, 2u);
    EXPECT_EQ (version.dwMajorVersion, 5u);
    EXPECT_EQ (version.dwMinorVersion, 0u);
    EXPECT_EQ (version.dwBuildNumber, 2195u);
    EXPECT_STREQ (version.szCSDVersion, "Service Pack 4");
    char folder[MAX_PATH] = {};
    EXPECT_EQ (GetWindowsDirectoryA (folder, sizeof folder), 8u);
    EXPECT_STREQ (folder, "D:\\WINNT");

    EXPECT_EQ (registryText (HKEY_CURRENT_USER, "SOFTWARE\\WLX-5151 ASIO", "0"),
               "\\\\?\\usb#vid_1ce8&pid_0140&mi_00#7&1a&0&0000#{x}");
    DWORD type = 0;
    EXPECT_EQ (registryText (HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\USB\\Node", "ParentIdPrefix", &type),
               "8&2b&0");
    EXPECT_EQ (type, REG_SZ);
    EXPECT_EQ (registryText (HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\USB\\Node", "Flags", &type), "5");
    EXPECT_EQ (type, REG_DWORD);
    EXPECT_EQ (registryText (HKEY_LOCAL_MACHINE, "SOFTWARE\\Empty", "x"), "(no value)");
    EXPECT_EQ (registryText (HKEY_CURRENT_USER, "SYSTEM\\CurrentControlSet\\Enum\\USB\\Node", "Flags"), "(no key)");

    // Windows 2000 with the MIDI driver's code page 0 block: type 3 is installed.
    char text[256];
    EXPECT_EQ (HID_GetDriverVersion (3, text), 1);
    EXPECT_STREQ (text, "2.0.1");
    DWORD handle = 0;
    EXPECT_EQ (GetFileVersionInfoSizeA ("D:\\WINNT\\System32\\Drivers\\WLXCdc.sys", &handle), 0u);
    EXPECT_EQ (GetLastError(), DWORD (ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ (CreateFileA ("D:\\Locked.sys", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
               INVALID_HANDLE_VALUE);
    EXPECT_EQ (GetLastError(), DWORD (ERROR_SHARING_VIOLATION));

    ASSERT_EQ (waveOutGetNumDevs(), 2u);
    WAVEOUTCAPSA caps {};
    ASSERT_EQ (waveOutGetDevCapsA (0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ (caps.szPname, "WLX Audio");
    ULONG bytes = 0;
    ASSERT_EQ (waveOutMessage (nullptr, DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR> (&bytes), 0),
               MMSYSERR_NOERROR);
    const std::u16string expectedPath = u"\\\\?\\usb#vid_1ce8&pid_0140\u00e9";
    ASSERT_EQ (bytes, (expectedPath.size() + 1) * 2);
    std::vector<WCHAR> path (bytes / 2);
    ASSERT_EQ (waveOutMessage (nullptr, DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR> (path.data()), bytes),
               MMSYSERR_NOERROR);
    EXPECT_EQ (std::u16string (path.data()), expectedPath);
    auto legacy = reinterpret_cast<HWAVEOUT> (UINT_PTR (1));
    EXPECT_EQ (waveOutMessage (legacy, DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR> (&bytes), 0),
               MMSYSERR_NOTSUPPORTED);

    const auto devices = directSoundDevices();
    ASSERT_EQ (devices.size(), 4u);
    EXPECT_FALSE (devices[0].hasGuid);
    EXPECT_EQ (devices[0].description, "Primary");
    ASSERT_TRUE (devices[1].hasGuid);
    EXPECT_EQ (describe (devices[1].guid), "{A0A0A0A0-1111-2222-0102-030405060708}");
    EXPECT_EQ (devices[1].description, "WLX Audio");
    EXPECT_EQ (devices[1].module, "wlx.sys");
    EXPECT_FALSE (devices[2].hasGuid);
    EXPECT_EQ (devices[2].description, "No GUID");
    ASSERT_TRUE (devices[3].hasGuid);
    EXPECT_EQ (describe (devices[3].guid), "{B0B0B0B0-1111-2222-0102-0304050607FF}");

    EXPECT_EQ (GetUserDefaultLangID(), 0x0407);
    enumeratedLocales.clear();
    EXPECT_TRUE (EnumSystemLocalesA (collectLocale, LCID_INSTALLED));
    EXPECT_EQ (enumeratedLocales, std::vector<std::string> ({ "00000407", "0000040C" }));
}

TEST_F (MachineDescription, ApplyingReplacesTheWholeDescription)
{
    bench::useSystemLocale();
    const LANGID systemLanguage = GetUserDefaultLangID();
    ASSERT_TRUE (bench::applyMachineDescription (kFullDescription));
    ASSERT_TRUE (bench::applyMachineDescription (R"({ "language": 1036 })"));

    EXPECT_EQ (GetUserDefaultLangID(), 0x040C);
    const auto version = bench::windowsVersion();
    EXPECT_EQ (version.platformId, 2u);
    EXPECT_EQ (version.major, 5u);
    EXPECT_EQ (version.minor, 1u);
    EXPECT_EQ (bench::windowsFolder(), "C:\\WINDOWS");
    EXPECT_EQ (registryText (HKEY_CURRENT_USER, "SOFTWARE\\WLX-5151 ASIO", "0"), "(no key)");
    EXPECT_EQ (GetFileVersionInfoSizeA ("D:\\WINNT\\System32\\ZQT-818_Asio.dll", nullptr), 0u);
    EXPECT_EQ (waveOutGetNumDevs(), 0u);
    EXPECT_TRUE (directSoundDevices().empty());

    // Without language keys the real system answers again.
    ASSERT_TRUE (bench::applyMachineDescription ("{}"));
    EXPECT_EQ (GetUserDefaultLangID(), systemLanguage);
}

TEST_F (MachineDescription, MalformedDescriptionsChangeNothingAndSayWhere)
{
    ASSERT_TRUE (bench::applyMachineDescription (kFullDescription));
    struct Case
    {
        const char* json;
        const char* where; // a part of the error text
    };
    const Case cases[] = {
        { "not json", "parse" },
        { "[]", "machine description" },
        { R"({ "windws": {} })", "windws" },
        { R"({ "windows": { "major": -1 } })", "windows.major" },
        { R"({ "windows": { "major": "5" } })", "windows.major" },
        { R"({ "windows": { "versionQueryFails": 1 } })", "windows.versionQueryFails" },
        { R"({ "windows": { "folder": 3 } })", "windows.folder" },
        { R"({ "registry": { "HKEY_CLASSES_ROOT": {} } })", "HKEY_CLASSES_ROOT" },
        { R"({ "registry": { "HKCU": { "SOFTWARE": { "v": [ 1 ] } } } })", "[\"v\"]" },
        { R"({ "registry": { "HKCU": { "SOFTWARE": { "v": 4294967296 } } } })", "[\"v\"]" },
        { R"({ "registry": { "HKCU": { "SOFTWARE": "v" } } })", "[\"SOFTWARE\"]" },
        { R"({ "files": { "C:\\a": { "productVersion": 5 } } })", "productVersion" },
        { R"({ "files": { "C:\\a": { "productVersion": { "040904B0": 1 } } } })", "040904B0" },
        { R"({ "files": { "C:\\a": { "version": "1" } } })", "version" },
        { R"({ "files": [] })", "files" },
        { R"({ "waveOut": { "name": "x" } })", "waveOut" },
        { R"({ "waveOut": [ { "name": "x", "path": "y" } ] })", "waveOut[0]" },
        { R"({ "directSound": [ { "guid": "{A0A0A0A0-1111-2222-0102-03040506070}" } ] })", "directSound[0].guid" },
        { R"({ "directSound": [ {}, { "guid": "A0A0A0A0-1111-2222-0102-0304050607GG" } ] })", "directSound[1].guid" },
        { R"({ "directSound": [ { "guid": "A0A0A0A0+1111-2222-0102-030405060708" } ] })", "directSound[0].guid" },
        { R"({ "primarySoundDriver": false })", "primarySoundDriver" },
        { R"({ "language": "0x12345" })", "language" },
        { R"({ "language": 65536 })", "language" },
        { R"({ "locales": "00000407" })", "locales" },
        { R"({ "locales": [ 1031 ] })", "locales[0]" },
        { R"({ "arrivalOrder": "usbInterface" })", "arrivalOrder" },
        { R"({ "arrivalOrder": [ "usbInterface", "hidInterface", "nodes" ] })", "arrivalOrder[2]" },
        { R"({ "arrivalOrder": [ "usbInterface", 2 ] })", "arrivalOrder[1]" },
        { R"({ "arrivalOrder": [ "nodesChanged", "hidInterface" ] })", "usbInterface" },
        { R"({ "arrivalOrder": [ "usbInterface", "hidInterface", "usbInterface" ] })", "once each" },
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE (bench::applyMachineDescription (c.json, &error)) << c.json;
        EXPECT_NE (error.find (c.where), std::string::npos) << c.json << " gave: " << error;
        EXPECT_FALSE (bench::applyMachineDescription (c.json)) << "without an error text: " << c.json;
    }
    EXPECT_EQ (bench::windowsFolder(), "D:\\WINNT");
    EXPECT_EQ (registryText (HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\USB\\Node", "ParentIdPrefix"),
               "8&2b&0");
    EXPECT_EQ (waveOutGetNumDevs(), 2u);
    EXPECT_EQ (GetUserDefaultLangID(), 0x0407);
}
