// Anything the stand-in keeps behind a handle (events, threads, files,
// device sets, ...): the handle table owns objects of this base, and a
// device source's files are among them.
#pragma once

namespace seam
{
class KernelObject
{
public:
    virtual ~KernelObject() = default;
};
} // namespace seam
