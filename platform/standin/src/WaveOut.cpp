// waveOut devices of the simulated PC: how many, their capabilities, and the
// device interface path a driver gives when asked by driver message.
#include "seam/SystemSource.h"

#include "standin/audio.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr WORD kManufacturerId = 1;
constexpr WORD kProductId = 100;
constexpr MMVERSION kDriverVersion = 0x0500;
constexpr DWORD kAllStereoFormats = 0x000FFFFF;
constexpr DWORD kVolumeControls = 0x0000000D;

bool deviceNumbered (UINT_PTR number, seam::WaveOutDevice& device)
{
    const auto devices = seam::waveOutDevices();
    if (number >= devices.size())
        return false;
    device = devices[number];
    return true;
}
} // namespace

STANDIN_API UINT WINAPI waveOutGetNumDevs()
{
    return static_cast<UINT> (seam::waveOutDevices().size());
}

STANDIN_API MMRESULT WINAPI waveOutGetDevCapsA (UINT_PTR deviceId, LPWAVEOUTCAPSA caps, UINT size)
{
    if (caps == nullptr)
        return MMSYSERR_INVALPARAM;
    seam::WaveOutDevice device;
    if (! deviceNumbered (deviceId, device))
        return MMSYSERR_BADDEVICEID;
    WAVEOUTCAPSA full {};
    full.wMid = kManufacturerId;
    full.wPid = kProductId;
    full.vDriverVersion = kDriverVersion;
    const size_t nameLength = std::min (device.productName.size(), sizeof (full.szPname) - 1);
    std::memcpy (full.szPname, device.productName.data(), nameLength);
    full.dwFormats = kAllStereoFormats;
    full.wChannels = 2;
    full.dwSupport = kVolumeControls;
    // As much of the record as the caller made room for.
    std::memcpy (caps, &full, std::min<size_t> (size, sizeof full));
    return MMSYSERR_NOERROR;
}

STANDIN_API MMRESULT WINAPI waveOutMessage (HWAVEOUT handle, UINT message, DWORD_PTR parameter1, DWORD_PTR parameter2)
{
    if (message != DRV_QUERYDEVICEINTERFACESIZE && message != DRV_QUERYDEVICEINTERFACE)
        return MMSYSERR_NOTSUPPORTED;
    seam::WaveOutDevice device;
    // The device's number stands in for a handle; a number without a device is a bad handle.
    if (! deviceNumbered (reinterpret_cast<UINT_PTR> (handle), device))
        return MMSYSERR_INVALHANDLE;
    if (! device.interfacePath)
        return MMSYSERR_NOTSUPPORTED;
    const auto& path = *device.interfacePath;
    const size_t bytes = (path.size() + 1) * sizeof (WCHAR);
    if (parameter1 == 0)
        return MMSYSERR_INVALPARAM;
    if (message == DRV_QUERYDEVICEINTERFACESIZE)
    {
        *reinterpret_cast<ULONG*> (parameter1) = static_cast<ULONG> (bytes);
        return MMSYSERR_NOERROR;
    }
    if (parameter2 < bytes)
        return MMSYSERR_INVALPARAM;
    auto* buffer = reinterpret_cast<WCHAR*> (parameter1);
    std::copy (path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    return MMSYSERR_NOERROR;
}
