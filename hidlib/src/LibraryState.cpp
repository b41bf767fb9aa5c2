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

namespace
{
// Created at first use and released by the entry point, not by static
// destruction: the library finalises itself when it is unloaded, which on
// process exit comes after the process's static objects are gone.
LibraryState*& instance()
{
    static LibraryState* state = new LibraryState();
    return state;
}
} // namespace

LibraryState& library() { return *instance(); }

void releaseLibrary()
{
    auto*& state = instance();
    delete state;
    state = nullptr;
}
} // namespace hidbridge
