#include "ModulePin.h"

#include "win32.h"

namespace hidbridge
{
namespace
{
// Any address inside the library names its module.
const char kAddressInLibrary = 0;
} // namespace

bool pinLibraryForGood (LibraryState& state)
{
    if (state.pinned)
        return true;
    HMODULE self = nullptr;
    state.pinned = GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                       &kAddressInLibrary, &self)
                   != FALSE;
    return state.pinned;
}
} // namespace hidbridge
