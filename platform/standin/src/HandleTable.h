// The process's handle table: every kernel object the stand-in hands out
// (events, threads, mutexes, files, device sets, ...) lives behind a handle
// value that is never reused, so a stale handle fails instead of aliasing.
#pragma once

#include "seam/KernelObject.h"

#include "standin/types.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace standin
{
using seam::KernelObject;

class HandleTable
{
public:
    static HandleTable& instance();

    HANDLE add (std::shared_ptr<KernelObject> object);
    std::shared_ptr<KernelObject> get (HANDLE handle) const;
    bool close (HANDLE handle);

    template <typename T>
    std::shared_ptr<T> get (HANDLE handle) const
    {
        return std::dynamic_pointer_cast<T> (get (handle));
    }

private:
    mutable std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t nextValue = 0x1000;
};
} // namespace standin
