// Audio output devices as the stand-in answers them: the waveOut devices
// with their capabilities and device interface paths, and the DirectSound
// output devices.
#pragma once

#include "standin/types.h"

typedef UINT MMRESULT;
typedef UINT MMVERSION;
struct HWAVEOUT__;
typedef HWAVEOUT__* HWAVEOUT;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NOTSUPPORTED 8u
#define MMSYSERR_INVALPARAM 11u
#define MMSYSERR_MOREDATA 21u

#define MAXPNAMELEN 32

struct WAVEOUTCAPSA
{
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN]; // product name, cut to fit and terminated
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};
typedef WAVEOUTCAPSA* LPWAVEOUTCAPSA;

// Driver messages that ask a device for its device interface path (a wide
// text). The device is named by its number, passed in place of the handle.
#define DRV_RESERVED 0x0800u
#define DRV_QUERYDEVICEINTERFACE (DRV_RESERVED + 12)     // p1: WCHAR buffer, p2: its size in bytes
#define DRV_QUERYDEVICEINTERFACESIZE (DRV_RESERVED + 13) // p1: ULONG receiving the size in bytes, terminator included

STANDIN_API UINT WINAPI waveOutGetNumDevs();
STANDIN_API MMRESULT WINAPI waveOutGetDevCapsA (UINT_PTR deviceId, LPWAVEOUTCAPSA caps, UINT size);
STANDIN_API MMRESULT WINAPI waveOutMessage (HWAVEOUT device, UINT message, DWORD_PTR parameter1, DWORD_PTR parameter2);

#define DS_OK 0L

// Called once per DirectSound output device: the primary driver first,
// without a GUID, then each device with its GUID. FALSE stops the walk.
typedef BOOL (CALLBACK* LPDSENUMCALLBACKA) (LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context);

STANDIN_API HRESULT WINAPI DirectSoundEnumerateA (LPDSENUMCALLBACKA callback, LPVOID context);
