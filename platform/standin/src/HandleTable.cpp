#include "HandleTable.h"

#include "standin/kernel.h"

namespace standin
{
HandleTable& HandleTable::instance()
{
    // Never destroyed: libraries that unload after the process's static
    // objects are gone still close their handles.
    static auto* table = new HandleTable();
    return *table;
}

HANDLE HandleTable::add (std::shared_ptr<KernelObject> object)
{
    std::lock_guard<std::mutex> guard (lock);
    nextValue += 4;
    objects.emplace (nextValue, std::move (object));
    return reinterpret_cast<HANDLE> (nextValue);
}

std::shared_ptr<KernelObject> HandleTable::get (HANDLE handle) const
{
    std::lock_guard<std::mutex> guard (lock);
    auto it = objects.find (reinterpret_cast<uintptr_t> (handle));
    return it == objects.end() ? nullptr : it->second;
}

bool HandleTable::close (HANDLE handle)
{
    std::shared_ptr<KernelObject> dying; // released outside the lock
    {
        std::lock_guard<std::mutex> guard (lock);
        auto it = objects.find (reinterpret_cast<uintptr_t> (handle));
        if (it == objects.end())
            return false;
        dying = std::move (it->second);
        objects.erase (it);
    }
    return true;
}
} // namespace standin

STANDIN_API BOOL WINAPI CloseHandle (HANDLE object)
{
    if (standin::HandleTable::instance().close (object))
        return TRUE;
    SetLastError (ERROR_INVALID_HANDLE);
    return FALSE;
}
