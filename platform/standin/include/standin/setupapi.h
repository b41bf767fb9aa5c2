// The device installation interface (SetupAPI) and the configuration
// manager as the stand-in answers them: device information sets of HID
// interfaces or of all device nodes, interface paths, hardware IDs and the
// status of a node.
#pragma once

#include "standin/registry.h" // value types of the properties
#include "standin/types.h"

typedef void* HDEVINFO;
typedef DWORD DEVINST;
typedef DWORD CONFIGRET;
typedef ULONG* PULONG;
typedef DWORD* PDWORD;
typedef BYTE* PBYTE;

#define DIGCF_DEFAULT 0x00000001u
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_ALLCLASSES 0x00000004u
#define DIGCF_PROFILE 0x00000008u
#define DIGCF_DEVICEINTERFACE 0x00000010u

#define SPDRP_DEVICEDESC 0x00000000u
#define SPDRP_HARDWAREID 0x00000001u
#define SPDRP_COMPATIBLEIDS 0x00000002u

#ifndef REG_MULTI_SZ
#  define REG_MULTI_SZ 7u
#endif

#ifndef ERROR_INVALID_DATA
#  define ERROR_INVALID_DATA 13L
#endif

#define CR_SUCCESS 0x00000000u
#define CR_INVALID_POINTER 0x00000003u
#define CR_NO_SUCH_DEVNODE 0x0000000Du

struct SP_DEVINFO_DATA
{
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
typedef SP_DEVINFO_DATA* PSP_DEVINFO_DATA;

struct SP_DEVICE_INTERFACE_DATA
{
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
typedef SP_DEVICE_INTERFACE_DATA* PSP_DEVICE_INTERFACE_DATA;

struct SP_DEVICE_INTERFACE_DETAIL_DATA_A
{
    DWORD cbSize;
    CHAR DevicePath[1];
};
typedef SP_DEVICE_INTERFACE_DETAIL_DATA_A* PSP_DEVICE_INTERFACE_DETAIL_DATA_A;

// The interface class of USB devices, as device-change broadcasts name it.
inline constexpr GUID GUID_DEVINTERFACE_USB_DEVICE =
    { 0xA5DCBF10, 0x6530, 0x11D2, { 0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED } };

STANDIN_API HDEVINFO WINAPI SetupDiGetClassDevsA (const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags);
STANDIN_API BOOL WINAPI SetupDiDestroyDeviceInfoList (HDEVINFO deviceInfoSet);
STANDIN_API BOOL WINAPI SetupDiEnumDeviceInterfaces (HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData,
                                                     const GUID* interfaceClassGuid, DWORD memberIndex,
                                                     PSP_DEVICE_INTERFACE_DATA deviceInterfaceData);
STANDIN_API BOOL WINAPI SetupDiGetDeviceInterfaceDetailA (HDEVINFO deviceInfoSet,
                                                          PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
                                                          PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                                                          DWORD detailSize, PDWORD requiredSize,
                                                          PSP_DEVINFO_DATA deviceInfoData);
STANDIN_API BOOL WINAPI SetupDiEnumDeviceInfo (HDEVINFO deviceInfoSet, DWORD memberIndex,
                                               PSP_DEVINFO_DATA deviceInfoData);
STANDIN_API BOOL WINAPI SetupDiGetDeviceRegistryPropertyA (HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData,
                                                           DWORD property, PDWORD propertyRegDataType,
                                                           PBYTE propertyBuffer, DWORD propertyBufferSize,
                                                           PDWORD requiredSize);
STANDIN_API CONFIGRET WINAPI CM_Get_DevNode_Status (PULONG status, PULONG problemNumber, DEVINST devInst,
                                                    ULONG flags);
