// Registry calls of the stand-in, answered by the simulated PC. An opened key
// is a kernel object that remembers its root and path; its values are looked
// up when they are read, so a key sees the machine as it is then.
#include "LoaderLock.h"
#include "HandleTable.h"
#include "seam/SystemSource.h"

#include "standin/registry.h"

#include <cstring>

namespace
{
// What a standard user may not do below HKEY_LOCAL_MACHINE.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

class RegistryKeyObject final : public standin::KernelObject
{
public:
    RegistryKeyObject (seam::RegistryRoot keyRoot, std::string keyPath)
        : root (keyRoot), path (std::move (keyPath))
    {
        seam::registryKeyOpened();
    }
    ~RegistryKeyObject() override { seam::registryKeyClosed(); }

    const seam::RegistryRoot root;
    const std::string path;
};

struct KeyName
{
    seam::RegistryRoot root;
    std::string path;
};

bool rootOf (HKEY key, seam::RegistryRoot& root)
{
    if (key == HKEY_CURRENT_USER)
        root = seam::RegistryRoot::currentUser;
    else if (key == HKEY_LOCAL_MACHINE)
        root = seam::RegistryRoot::localMachine;
    else
        return false;
    return true;
}

// The root and path behind a root key or an opened key.
bool nameOf (HKEY key, KeyName& name)
{
    if (rootOf (key, name.root))
    {
        name.path.clear();
        return true;
    }
    auto opened = standin::HandleTable::instance().get<RegistryKeyObject> (key);
    if (! opened)
        return false;
    name.root = opened->root;
    name.path = opened->path;
    return true;
}
} // namespace

STANDIN_API LSTATUS WINAPI RegOpenKeyExA (HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    standin::forbiddenUnderLoaderLock (__func__);
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyName name;
    if (! nameOf (key, name))
        return ERROR_INVALID_HANDLE;
    if (subKey != nullptr && *subKey != '\0')
    {
        if (*subKey == '\\')
            return ERROR_BAD_PATHNAME;
        name.path = name.path.empty() ? std::string (subKey) : name.path + "\\" + subKey;
    }
    if (name.root == seam::RegistryRoot::localMachine && (desired & kWriteRights) != 0)
        return ERROR_ACCESS_DENIED;
    if (! seam::registryKeyExists (name.root, name.path))
        return ERROR_FILE_NOT_FOUND;
    auto object = std::make_shared<RegistryKeyObject> (name.root, name.path);
    *result = static_cast<HKEY> (standin::HandleTable::instance().add (std::move (object)));
    return ERROR_SUCCESS;
}

STANDIN_API LSTATUS WINAPI RegQueryValueExA (HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                             LPBYTE data, LPDWORD dataSize)
{
    standin::forbiddenUnderLoaderLock (__func__);
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    KeyName name;
    if (! nameOf (key, name))
        return ERROR_INVALID_HANDLE;
    const auto value = seam::registryValue (name.root, name.path, valueName != nullptr ? valueName : "");
    if (! value)
        return ERROR_FILE_NOT_FOUND;
    if (type != nullptr)
        *type = value->type;
    // The stored bytes, terminated or not: the size counts a terminator only
    // when the value was stored with one.
    const auto& bytes = value->bytes;
    const auto size = static_cast<DWORD> (bytes.size());
    if (dataSize == nullptr)
        return ERROR_SUCCESS;
    if (data != nullptr)
    {
        if (*dataSize < size)
        {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (size > 0)
            std::memcpy (data, bytes.data(), size);
        // With room to spare, a text stored without its terminator gets one
        // behind the data, not counted; a buffer it fills exactly gets none.
        const bool text = value->type == REG_SZ || value->type == REG_EXPAND_SZ || value->type == REG_MULTI_SZ;
        if (text && *dataSize > size && (bytes.empty() || bytes.back() != 0))
            data[size] = 0;
    }
    *dataSize = size;
    return ERROR_SUCCESS;
}

STANDIN_API LSTATUS WINAPI RegCloseKey (HKEY key)
{
    standin::forbiddenUnderLoaderLock (__func__);
    seam::RegistryRoot root;
    if (rootOf (key, root))
        return ERROR_SUCCESS;
    if (! standin::HandleTable::instance().get<RegistryKeyObject> (key))
        return ERROR_INVALID_HANDLE;
    standin::HandleTable::instance().close (key);
    return ERROR_SUCCESS;
}
