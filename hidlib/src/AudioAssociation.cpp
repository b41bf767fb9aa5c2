// The audio association step: for each DirectSound output device, the
// waveOut device of the same name gives a device interface path; its paired
// node's ParentIdPrefix names the HID devices that belong to it.
#include "AudioAssociation.h"

#include "BoundedText.h"
#include "DeviceRegistry.h"
#include "DeviceTypes.h"
#include "WindowsVersion.h"

#include <cstring>
#include <vector>

namespace hidbridge
{
namespace
{
// Entries of a named device type take part; free HID numbers have kTypeNone.
constexpr int kFirstDeviceType = 1;
// Longer interface paths than this are not believed.
constexpr ULONG kMaxInterfacePathBytes = 32768 * sizeof (WCHAR);

bool isZero (const GUID& guid)
{
    static const GUID zero {};
    return std::memcmp (&guid, &zero, sizeof (GUID)) == 0;
}

// The first waveOut device whose product name is `description`, if any.
bool waveOutNamed (const char* description, UINT& found)
{
    const UINT count = waveOutGetNumDevs();
    for (UINT id = 0; id < count; ++id)
    {
        WAVEOUTCAPSA caps {};
        if (waveOutGetDevCapsA (id, &caps, sizeof (caps)) != MMSYSERR_NOERROR)
            continue;
        if (textWithin (caps.szPname, sizeof (caps.szPname)) == description)
        {
            found = id;
            return true;
        }
    }
    return false;
}

// The device's interface path, upper-cased and narrowed; empty when it has none.
std::string waveOutInterfacePath (UINT id)
{
    auto device = reinterpret_cast<HWAVEOUT> (static_cast<UINT_PTR> (id));
    ULONG bytes = 0;
    if (waveOutMessage (device, DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR> (&bytes), 0)
            != MMSYSERR_NOERROR
        || bytes == 0 || bytes > kMaxInterfacePathBytes)
        return {};
    std::vector<WCHAR> path (bytes / sizeof (WCHAR) + 1, 0);
    if (waveOutMessage (device, DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR> (path.data()), bytes)
        != MMSYSERR_NOERROR)
        return {};
    return upperCaseNarrowPath (path.data(), path.size() - 1);
}

// The ParentIdPrefix that the DirectSound device's waveOut twin points at.
std::string parentPrefixOf (const char* description)
{
    UINT id = 0;
    if (! waveOutNamed (description, id))
        return {};
    const std::string path = waveOutInterfacePath (id);
    std::string productId = productIdText (kTypeWlx5151);
    if (path.find (productId) == std::string::npos)
    {
        productId = productIdText (kTypeZqt818);
        if (path.find (productId) == std::string::npos)
            return {};
    }
    const auto key = pairedInterfaceKey (path, productId);
    return key ? readParentIdPrefix (*key) : std::string();
}

void associate (DeviceEntry& entry, const GUID& guid, const char* description)
{
    const size_t nameBytes = sizeof (entry.audioName1);
    if (isZero (entry.audioGuid1))
    {
        entry.audioGuid1 = guid;
        copyText (entry.audioName1, nameBytes, description);
    }
    else if (std::strcmp (entry.audioName1, description) == 0)
        entry.audioRepeat = 1;
    else if (isZero (entry.audioGuid2))
    {
        entry.audioGuid2 = guid;
        copyText (entry.audioName2, nameBytes, description);
    }
    else if (std::strcmp (entry.audioName2, description) == 0)
        entry.audioRepeat = 1;
}

void associateDevice (LibraryState& state, const GUID& guid, const char* description)
{
    const std::string prefix = parentPrefixOf (description);
    if (prefix.empty())
        return;
    auto& list = state.deviceList;
    for (int n = 0; n < kHidNumbers && size_t (n) < list.size(); ++n)
        if (state.deviceTypes[n].load() >= kFirstDeviceType && list[size_t (n)]
            && list[size_t (n)]->path.find (prefix) != std::string::npos)
            associate (*list[size_t (n)], guid, description);
}

BOOL CALLBACK onDirectSoundDevice (LPGUID guid, LPCSTR description, LPCSTR, LPVOID context)
{
    // The primary driver comes without a GUID and stands for no device of its own.
    if (guid == nullptr || description == nullptr)
        return TRUE;
    try
    {
        associateDevice (*static_cast<LibraryState*> (context), *guid, description);
    }
    catch (...)
    {
        // Nothing may unwind through the system's enumeration. This device
        // stays unassociated; the others are still looked at.
    }
    return TRUE;
}
} // namespace

bool audioAssociationApplies() { return windowsIsNt5OrLater(); }

void associateAudioDevices (LibraryState& state)
{
    DirectSoundEnumerateA (onDirectSoundDevice, &state);
}
} // namespace hidbridge
