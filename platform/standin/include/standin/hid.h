// The HID class driver's user-mode interface (HID.DLL) as the stand-in
// answers it: interface class, preparsed data, attributes and capabilities.
#pragma once

#include "standin/types.h"

typedef unsigned char BOOLEAN;
typedef LONG NTSTATUS;
typedef USHORT USAGE;
typedef USHORT* PUSHORT;

// Opaque: the driver's description of one top-level collection.
struct StandinPreparsedData;
typedef StandinPreparsedData* PHIDP_PREPARSED_DATA;

struct HIDD_ATTRIBUTES
{
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};
typedef HIDD_ATTRIBUTES* PHIDD_ATTRIBUTES;

struct HIDP_CAPS
{
    USAGE Usage;
    USAGE UsagePage;
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    USHORT Reserved[17];
    USHORT NumberLinkCollectionNodes;
    USHORT NumberInputButtonCaps;
    USHORT NumberInputValueCaps;
    USHORT NumberInputDataIndices;
    USHORT NumberOutputButtonCaps;
    USHORT NumberOutputValueCaps;
    USHORT NumberOutputDataIndices;
    USHORT NumberFeatureButtonCaps;
    USHORT NumberFeatureValueCaps;
    USHORT NumberFeatureDataIndices;
};
typedef HIDP_CAPS* PHIDP_CAPS;

struct HIDP_VALUE_CAPS
{
    USAGE UsagePage;
    UCHAR ReportID;
    BOOLEAN IsAlias;
    USHORT BitField;
    USHORT LinkCollection;
    USAGE LinkUsage;
    USAGE LinkUsagePage;
    BOOLEAN IsRange;
    BOOLEAN IsStringRange;
    BOOLEAN IsDesignatorRange;
    BOOLEAN IsAbsolute;
    BOOLEAN HasNull;
    UCHAR Reserved;
    USHORT BitSize;
    USHORT ReportCount;
    USHORT Reserved2[5];
    ULONG UnitsExp;
    ULONG Units;
    LONG LogicalMin;
    LONG LogicalMax;
    LONG PhysicalMin;
    LONG PhysicalMax;
    USAGE Usage;
    USAGE Reserved3[7];
};
typedef HIDP_VALUE_CAPS* PHIDP_VALUE_CAPS;

enum HIDP_REPORT_TYPE
{
    HidP_Input = 0,
    HidP_Output = 1,
    HidP_Feature = 2
};

#define HIDP_STATUS_SUCCESS ((NTSTATUS) 0x00110000L)
#define HIDP_STATUS_INVALID_PREPARSED_DATA ((NTSTATUS) 0xC0110001L)
#define HIDP_STATUS_INVALID_REPORT_TYPE ((NTSTATUS) 0xC0110002L)
#define HIDP_STATUS_BUFFER_TOO_SMALL ((NTSTATUS) 0xC0110007L)

STANDIN_API void WINAPI HidD_GetHidGuid (LPGUID hidGuid);
STANDIN_API BOOLEAN WINAPI HidD_GetPreparsedData (HANDLE device, PHIDP_PREPARSED_DATA* preparsedData);
STANDIN_API BOOLEAN WINAPI HidD_FreePreparsedData (PHIDP_PREPARSED_DATA preparsedData);
STANDIN_API BOOLEAN WINAPI HidD_GetAttributes (HANDLE device, PHIDD_ATTRIBUTES attributes);
STANDIN_API NTSTATUS WINAPI HidP_GetCaps (PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities);
STANDIN_API NTSTATUS WINAPI HidP_GetValueCaps (HIDP_REPORT_TYPE reportType, PHIDP_VALUE_CAPS valueCaps,
                                               PUSHORT valueCapsLength, PHIDP_PREPARSED_DATA preparsedData);
