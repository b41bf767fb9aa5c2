// DirectSound output devices of the simulated PC: the primary driver first,
// without a GUID, then each device. The callback runs with no lock held, so
// it may ask the stand-in anything.
#include "seam/SystemSource.h"

#include "standin/audio.h"

STANDIN_API HRESULT WINAPI DirectSoundEnumerateA (LPDSENUMCALLBACKA callback, LPVOID context)
{
    constexpr HRESULT kInvalidArgument = static_cast<HRESULT> (0x80070057);
    if (callback == nullptr)
        return kInvalidArgument;
    const auto devices = seam::directSoundDevices();
    if (devices.empty())
        return DS_OK;
    const auto primary = seam::primarySoundDriverName();
    if (! callback (nullptr, primary.c_str(), "", context))
        return DS_OK;
    for (auto device : devices) // a copy each, so the callback gets its own GUID to look at
    {
        GUID* guid = device.guid ? &*device.guid : nullptr;
        if (! callback (guid, device.description.c_str(), device.module.c_str(), context))
            break;
    }
    return DS_OK;
}
