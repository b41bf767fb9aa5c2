#include "LibraryState.h"

namespace hidbridge
{
LibraryState::LibraryState()
{
    for (int n = 0; n < kHidNumbers; ++n)
    {
        previousTypes[n] = kTypeNone;
        deviceTypes[n].store (kTypeNone);
    }
}

LibraryState& library()
{
    // Never destroyed: the entry point still finalises the library when the
    // process unloads it, after the process's static objects are gone.
    static auto* state = new LibraryState();
    return *state;
}
} // namespace hidbridge
