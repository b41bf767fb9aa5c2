#include "DeviceTable.h"

#include "AudioAssociation.h"
#include "Readers.h"

#include "hidbridge.h"

#include <cstdio>
#include <new>

namespace hidbridge
{
namespace
{
const std::string& controllerMark()
{
    static const std::string mark = []
    {
        char text[32];
        std::snprintf (text, sizeof text, "vid_%04x&pid_%04x", unsigned (kVendorA), unsigned (kControllerProductId));
        return std::string (text);
    }();
    return mark;
}

// An index that keeps failing with an error other than the end of the
// list is skipped; this many in a row end the walk all the same.
constexpr DWORD kMaxFailedIndicesInARow = 1024;

// Walks the HID interfaces of `set` and hands each path to `visit`.
// False when a detail could not be read.
template <typename Visit>
bool walkInterfaces (HDEVINFO set, const GUID& hidGuid, Visit&& visit)
{
    DWORD failedInARow = 0;
    for (DWORD index = 0;; ++index)
    {
        SP_DEVICE_INTERFACE_DATA data {};
        data.cbSize = sizeof (data);
        if (! SetupDiEnumDeviceInterfaces (set, nullptr, &hidGuid, index, &data))
        {
            if (GetLastError() == ERROR_NO_MORE_ITEMS || ++failedInARow == kMaxFailedIndicesInARow)
                return true;
            continue;
        }
        failedInARow = 0;
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailA (set, &data, nullptr, 0, &required, nullptr);
        if (required < sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_A))
            return false;
        std::vector<unsigned char> storage (required + 1, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*> (storage.data());
        detail->cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (! SetupDiGetDeviceInterfaceDetailA (set, &data, detail, required, nullptr, nullptr))
            return false;
        if (! visit (std::string (detail->DevicePath)))
            return false;
    }
}

bool enumerateInto (HDEVINFO set, const GUID& hidGuid, DeviceList& list)
{
    // First pass: how many controllers there are.
    size_t count = 0;
    if (! walkInterfaces (set, hidGuid, [&] (const std::string& path)
                          {
                              if (isControllerPath (path))
                                  ++count;
                              return true;
                          }))
        return false;
    // The tables hold kHidNumbers devices; the rest are not handed out.
    count = std::min<size_t> (count, kHidNumbers);
    list.reserve (count);

    // Second pass: open each of them for queries.
    return walkInterfaces (set, hidGuid, [&] (const std::string& path)
                           {
                               if (! isControllerPath (path) || list.size() == count)
                                   return true;
                               auto entry = std::make_unique<DeviceEntry>();
                               if (! openDeviceEntry (path, OpenMode {}, *entry))
                                   return false;
                               list.push_back (std::move (entry));
                               return true;
                           });
}

void clearAudioFields (DeviceEntry& entry)
{
    entry.audioGuid1 = GUID {};
    entry.audioGuid2 = GUID {};
    entry.audioRepeat = 0;
    entry.audioName1[0] = 0;
    entry.audioName2[0] = 0;
}

void runAudioAssociationStep (LibraryState& state)
{
    for (auto& entry : state.deviceList)
        clearAudioFields (*entry);
    if (audioAssociationApplies())
        associateAudioDevices (state);
}

const DeviceEntry* findPath (const DeviceList& list, const std::string& path)
{
    for (const auto& entry : list)
        if (entry && entry->path == path)
            return entry.get();
    return nullptr;
}

void refreshIdle (LibraryState& state)
{
    releaseTable (state);
    for (auto& type : state.deviceTypes)
        type.store (kTypeNone);
    // No reader runs while idle; one left over would lose its slot otherwise.
    for (int n = 0; n < kHidNumbers; ++n)
        if (state.readerSlots[n].thread != nullptr)
            stopReader (state, n);

    DeviceList found;
    if (! enumerateDevices (found))
        return;
    {
        std::lock_guard<std::mutex> guard (state.listLock);
        state.deviceList.swap (found);
    }
    for (size_t n = 0; n < state.deviceList.size(); ++n)
        if (isControllerPath (state.deviceList[n]->path))
            state.deviceTypes[n].store (kTypeController);
    runAudioAssociationStep (state);
}

void refreshRunning (LibraryState& state)
{
    DeviceList found;
    if (! enumerateDevices (found))
        return;

    auto& list = state.deviceList;
    for (size_t n = 0; n < list.size(); ++n)
    {
        const bool stillThere = findPath (found, list[n]->path) != nullptr;
        {
            std::lock_guard<std::mutex> guard (state.listLock);
            list[n]->present = stillThere;
        }
        ReaderSlot& slot = state.readerSlots[n];
        if (slot.thread == nullptr)
            continue;
        if (! stillThere)
            stopReader (state, int (n));
        else if (slot.endedByItself.load())
        {
            // Listed, yet its reader ended by itself: most often another
            // controller took the same port between two passes. It gets a
            // new reader below; the next notification pass reports the
            // change to the caller.
            stopReader (state, int (n));
            state.readerRestarted[n] = true;
        }
    }

    bool added = false;
    for (auto& candidate : found)
    {
        if (findPath (list, candidate->path) != nullptr)
            continue; // a device the table has: this duplicate is released below
        size_t target = 0;
        while (target < list.size() && list[target]->present)
            ++target;
        if (target == size_t (kHidNumbers))
            continue; // every HID number is taken
        std::unique_ptr<DeviceEntry> vanished;
        {
            std::lock_guard<std::mutex> guard (state.listLock);
            if (target == list.size())
                list.push_back (std::move (candidate));
            else
            {
                vanished = std::move (list[target]);
                list[target] = std::move (candidate);
            }
        }
        added = true;
    }
    releaseDeviceList (found);

    for (int n = 0; n < kHidNumbers; ++n)
    {
        const bool controller = size_t (n) < list.size() && list[n]->present && isControllerPath (list[n]->path);
        state.deviceTypes[n].store (controller ? kTypeController : kTypeNone);
        if (controller && state.readerSlots[n].thread == nullptr)
            startReader (state, n, list[n]->path);
    }
    if (added)
        runAudioAssociationStep (state);
}
} // namespace

bool isControllerPath (const std::string& path)
{
    return path.find (controllerMark()) != std::string::npos;
}

bool enumerateDevices (DeviceList& list)
{
    list.clear();
    GUID hidGuid {};
    HidD_GetHidGuid (&hidGuid);
    HDEVINFO set = SetupDiGetClassDevsA (&hidGuid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    try
    {
        ok = enumerateInto (set, hidGuid, list);
    }
    catch (const std::bad_alloc&)
    {
        ok = false;
    }
    SetupDiDestroyDeviceInfoList (set);
    if (! ok)
        releaseDeviceList (list);
    return ok;
}

void releaseDeviceList (DeviceList& list)
{
    DeviceList closing;
    closing.swap (list);
    closing.clear(); // each entry closes as it goes
}

void releaseTable (LibraryState& state)
{
    DeviceList closing;
    {
        std::lock_guard<std::mutex> guard (state.listLock);
        closing.swap (state.deviceList);
    }
    releaseDeviceList (closing);
}

void refreshDevices (LibraryState& state)
{
    try
    {
        if (state.started)
            refreshRunning (state);
        else
            refreshIdle (state);
    }
    catch (const std::bad_alloc&)
    {
        // The table stays as far as the refresh got; the next one tries again.
    }
}
} // namespace hidbridge

using namespace hidbridge;

HIDBRIDGE_API int HID_GetDeviceCount()
{
    auto& state = library();
    std::lock_guard<std::mutex> guard (state.tableLock);
    refreshDevices (state);
    int count = 0;
    for (const auto& type : state.deviceTypes)
        if (type.load() != kTypeNone)
            ++count;
    return count;
}

HIDBRIDGE_API int HID_EnumHIDno (int* hidNumbers)
{
    auto& state = library();
    std::lock_guard<std::mutex> guard (state.tableLock);
    refreshDevices (state);
    if (hidNumbers == nullptr)
        return 0;
    int written = 0;
    for (int n = 0; n < kHidNumbers; ++n)
        if (state.deviceTypes[n].load() != kTypeNone)
            hidNumbers[written++] = n;
    return written;
}

HIDBRIDGE_API int HID_GetDeviceType (unsigned int hidNo)
{
    if (hidNo >= unsigned (kHidNumbers))
        return kTypeNone;
    return library().deviceTypes[hidNo].load();
}
