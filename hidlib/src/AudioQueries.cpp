// The driver, ASIO and DirectSound queries: installed driver versions of
// other devices, the HID number behind an ASIO channel, and the DirectSound
// devices associated with a HID number.
#include "BoundedText.h"
#include "DeviceRegistry.h"
#include "DeviceTable.h"
#include "DeviceTypes.h"
#include "ProductVersion.h"
#include "WindowsVersion.h"

#include "hidbridge.h"

#include <cstdio>
#include <new>

namespace hidbridge
{
namespace
{
constexpr int kNoHidNumber = -1;

const char* const kAudioCdcDriver = "\\System32\\Drivers\\WLXCdc.sys";
const char* const kAudioDriver = "\\System32\\Drivers\\WLXAudio.sys";
const char* const kMidiDriver = "\\System32\\Drivers\\ZNRVMidi.sys";
const char* const kWlx5151Asio = "\\System32\\WLX-5151_Asio.dll";
const char* const kZqt818Asio = "\\System32\\ZQT-818_Asio.dll";

const char* const kSoftwareKey = "SOFTWARE";
const char* const kWlx5151AsioKey = "WLX-5151 ASIO";
const char* const kZqt818AsioKey = "ZQT-818 ASIO";

struct DriverVersion
{
    std::string text;
    int result = 0;
};

// The Windows folder, up to MAX_PATH characters; empty when it cannot be read.
std::string windowsFolder()
{
    char folder[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryA (folder, sizeof (folder));
    if (length == 0 || length > MAX_PATH)
        return {};
    return std::string (folder, length);
}

DriverVersion driverVersion (int type)
{
    const WindowsClass windows = classifyWindows();
    const std::string folder = windowsFolder();
    auto versionOf = [&folder] (const char* file)
    { return folder.empty() ? std::string() : readProductVersion (folder + file); };
    // Only Windows 2000 needs the MIDI driver besides the others.
    auto midiSatisfied = [&] (const std::string& midi) { return windows != windows2000 || ! midi.empty(); };

    if (type == kTypeWlx5151 || type == kTypeWlx5151Sibling)
    {
        const std::string cdc = versionOf (kAudioCdcDriver);
        const std::string audio = versionOf (kAudioDriver);
        const std::string midi = versionOf (kMidiDriver);
        const std::string asio = versionOf (kWlx5151Asio);
        if (cdc == audio && cdc == asio && midiSatisfied (midi))
            return { cdc, cdc.empty() ? 0 : 1 };
        if (! cdc.empty() && ! audio.empty() && ! asio.empty() && midiSatisfied (midi))
            return { {}, 1 }; // all installed, at different versions
        return {};
    }
    if (type == kTypeZqt818)
    {
        const std::string asio = versionOf (kZqt818Asio);
        const std::string midi = versionOf (kMidiDriver);
        if (asio.empty() || ! midiSatisfied (midi))
            return {};
        return { asio, 1 };
    }
    return {};
}

// The device interface path the ASIO driver of `type` keeps for the channel pair of `channel`.
std::string asioDevicePath (int type, unsigned int channel)
{
    HKEY software = nullptr;
    if (RegOpenKeyExA (HKEY_CURRENT_USER, kSoftwareKey, 0, KEY_READ, &software) != ERROR_SUCCESS)
        return {};
    char valueName[16] = {};
    std::snprintf (valueName, sizeof valueName, "%d", int (channel >> 1));
    const std::string path = readRegistryText (software, type == kTypeWlx5151 ? kWlx5151AsioKey
                                                                                      : kZqt818AsioKey,
                                               valueName);
    RegCloseKey (software);
    return path;
}

int hidNumberForAsio (int type, unsigned int channel)
{
    if (type != kTypeWlx5151 && type != kTypeZqt818)
        return kNoHidNumber;
    const std::string path = asioDevicePath (type, channel);
    if (path.empty())
        return kNoHidNumber;
    const auto key = pairedInterfaceKey (upperCasePath (path), productIdText (type));
    if (! key)
        return kNoHidNumber;
    const std::string prefix = readParentIdPrefix (*key);
    if (prefix.empty())
        return kNoHidNumber;

    auto& state = library();
    std::lock_guard<std::mutex> guard (state.tableLock);
    refreshDevices (state);
    for (int n = 0; n < kHidNumbers && size_t (n) < state.deviceList.size(); ++n)
        if (state.deviceTypes[n].load() == type && state.deviceList[size_t (n)]
            && state.deviceList[size_t (n)]->path.find (prefix) != std::string::npos)
            return n;
    return kNoHidNumber;
}
} // namespace
} // namespace hidbridge

using namespace hidbridge;

HIDBRIDGE_API int HID_GetDriverVersion (int deviceType, char* text)
{
    if (text == nullptr)
        return 0;
    text[0] = 0;
    try
    {
        const DriverVersion version = driverVersion (deviceType);
        copyText (text, kVersionTextBytes, version.text);
        return version.result;
    }
    catch (const std::bad_alloc&)
    {
        text[0] = 0;
        return 0;
    }
}

HIDBRIDGE_API int HID_GetHIDnoForASIO (int deviceType, unsigned int channel)
{
    try
    {
        return hidNumberForAsio (deviceType, channel);
    }
    catch (const std::bad_alloc&)
    {
        return kNoHidNumber;
    }
}

HIDBRIDGE_API int HID_GetDirectSoundGUID (unsigned int hidNo, GUID* guid1, GUID* guid2)
{
    if (guid1 != nullptr)
        *guid1 = GUID {};
    if (guid2 != nullptr)
        *guid2 = GUID {};
    if (hidNo >= unsigned (kHidNumbers))
        return 0;

    auto& state = library();
    std::lock_guard<std::mutex> guard (state.tableLock);
    refreshDevices (state);
    if (hidNo >= state.deviceList.size() || ! state.deviceList[hidNo])
        return 0;
    const DeviceEntry& entry = *state.deviceList[hidNo];
    if (guid1 != nullptr)
    {
        *guid1 = entry.audioGuid1;
        if (guid2 != nullptr)
            *guid2 = entry.audioGuid2;
    }
    return entry.audioRepeat;
}
