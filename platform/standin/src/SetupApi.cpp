// SetupAPI and the configuration manager of the stand-in: snapshots of the
// device source's HID interfaces or device nodes, their paths and hardware IDs.
#include "HandleTable.h"

#include "seam/DeviceSource.h"

#include "standin/setupapi.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class DeviceInfoSet final : public standin::KernelObject
{
public:
    bool ofInterfaces = false;
    GUID interfaceClass {};
    std::vector<std::string> paths;
    std::vector<seam::DeviceNode> nodes;
};

std::shared_ptr<DeviceInfoSet> setBehind (HDEVINFO handle)
{
    auto set = standin::HandleTable::instance().get<DeviceInfoSet> (handle);
    if (! set)
        SetLastError (ERROR_INVALID_HANDLE);
    return set;
}

const seam::DeviceNode* nodeOf (const DeviceInfoSet& set, const SP_DEVINFO_DATA* data)
{
    if (data == nullptr)
        return nullptr;
    for (const auto& node : set.nodes)
        if (node.devInst == data->DevInst)
            return &node;
    return nullptr;
}

std::vector<BYTE> multiString (const std::vector<std::string>& texts)
{
    std::vector<BYTE> bytes;
    for (const auto& text : texts)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
        bytes.push_back (0);
    }
    bytes.push_back (0);
    return bytes;
}
} // namespace

STANDIN_API HDEVINFO WINAPI SetupDiGetClassDevsA (const GUID* classGuid, LPCSTR, HWND, DWORD flags)
{
    auto& source = seam::activeDevices();
    auto set = std::make_shared<DeviceInfoSet>();
    const bool presentOnly = (flags & DIGCF_PRESENT) != 0;
    DWORD error = ERROR_SUCCESS;
    if ((flags & DIGCF_DEVICEINTERFACE) != 0)
    {
        if (classGuid == nullptr)
        {
            SetLastError (ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        set->ofInterfaces = true;
        set->interfaceClass = *classGuid;
        if (*classGuid == seam::kHidInterfaceClass)
            error = source.hidInterfaces (presentOnly, set->paths);
    }
    else if ((flags & DIGCF_ALLCLASSES) != 0)
        error = source.deviceNodes (presentOnly, set->nodes);
    else if (classGuid == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Otherwise device nodes of one setup class: the sources' nodes carry
    // none, so the set stays empty.
    if (error != ERROR_SUCCESS)
    {
        SetLastError (error);
        return INVALID_HANDLE_VALUE;
    }
    return standin::HandleTable::instance().add (std::move (set));
}

STANDIN_API BOOL WINAPI SetupDiDestroyDeviceInfoList (HDEVINFO handle)
{
    if (! setBehind (handle))
        return FALSE;
    return standin::HandleTable::instance().close (handle) ? TRUE : FALSE;
}

STANDIN_API BOOL WINAPI SetupDiEnumDeviceInterfaces (HDEVINFO handle, PSP_DEVINFO_DATA, const GUID* interfaceClass,
                                                     DWORD index, PSP_DEVICE_INTERFACE_DATA data)
{
    auto set = setBehind (handle);
    if (! set)
        return FALSE;
    if (interfaceClass == nullptr || data == nullptr || data->cbSize != sizeof (SP_DEVICE_INTERFACE_DATA))
    {
        SetLastError (data != nullptr && data->cbSize != sizeof (SP_DEVICE_INTERFACE_DATA) ? ERROR_INVALID_USER_BUFFER
                                                                                           : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (! set->ofInterfaces || *interfaceClass != set->interfaceClass || index >= set->paths.size())
    {
        SetLastError (ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = set->interfaceClass;
    data->Flags = 1; // active
    data->Reserved = index + 1;
    return TRUE;
}

STANDIN_API BOOL WINAPI SetupDiGetDeviceInterfaceDetailA (HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA data,
                                                          PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                                          PDWORD requiredSize, PSP_DEVINFO_DATA)
{
    auto set = setBehind (handle);
    if (! set)
        return FALSE;
    if (data == nullptr || data->Reserved == 0 || data->Reserved > set->paths.size())
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string& path = set->paths[data->Reserved - 1];
    const DWORD needed = static_cast<DWORD> (offsetof (SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    if (requiredSize != nullptr)
        *requiredSize = needed;
    if (detail == nullptr || detailSize < needed)
    {
        SetLastError (detail == nullptr && detailSize != 0 ? ERROR_INVALID_USER_BUFFER : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (detail->cbSize != sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_A))
    {
        SetLastError (ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::memcpy (detail->DevicePath, path.c_str(), path.size() + 1);
    return TRUE;
}

STANDIN_API BOOL WINAPI SetupDiEnumDeviceInfo (HDEVINFO handle, DWORD index, PSP_DEVINFO_DATA data)
{
    auto set = setBehind (handle);
    if (! set)
        return FALSE;
    if (data == nullptr || data->cbSize != sizeof (SP_DEVINFO_DATA))
    {
        SetLastError (ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (index >= set->nodes.size())
    {
        SetLastError (ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->ClassGuid = GUID {};
    data->DevInst = set->nodes[index].devInst;
    data->Reserved = index + 1;
    return TRUE;
}

STANDIN_API BOOL WINAPI SetupDiGetDeviceRegistryPropertyA (HDEVINFO handle, PSP_DEVINFO_DATA data, DWORD property,
                                                           PDWORD dataType, PBYTE buffer, DWORD bufferSize,
                                                           PDWORD requiredSize)
{
    auto set = setBehind (handle);
    if (! set)
        return FALSE;
    const auto* node = nodeOf (*set, data);
    if (node == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (property != SPDRP_HARDWAREID || node->hardwareIds.empty())
    {
        SetLastError (ERROR_INVALID_DATA);
        return FALSE;
    }
    const auto bytes = multiString (node->hardwareIds);
    if (requiredSize != nullptr)
        *requiredSize = static_cast<DWORD> (bytes.size());
    if (dataType != nullptr)
        *dataType = REG_MULTI_SZ;
    if (buffer == nullptr || bufferSize < bytes.size())
    {
        SetLastError (ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy (buffer, bytes.data(), bytes.size());
    return TRUE;
}

STANDIN_API CONFIGRET WINAPI CM_Get_DevNode_Status (PULONG status, PULONG problemNumber, DEVINST devInst, ULONG)
{
    if (status == nullptr || problemNumber == nullptr)
        return CR_INVALID_POINTER;
    if (! seam::activeDevices().nodePresent (devInst))
        return CR_NO_SUCH_DEVNODE;
    *status = 0x0180200A; // started, driver loaded, enumerated
    *problemNumber = 0;
    return CR_SUCCESS;
}
