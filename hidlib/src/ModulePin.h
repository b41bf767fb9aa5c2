// Keeping the library loaded for the rest of the process once it runs threads of its own.
#pragma once

#include "LibraryState.h"

namespace hidbridge
{
// Pins the library's module: from then on FreeLibrary never unloads it, so
// no reader thread and no message to the library's window can run into
// unmapped code, and the only detach left is the one at process end. True
// once pinned. Called with tableLock held, by HID_Initialize before it makes
// anything that runs the library's code, and by each reader's start.
bool pinLibraryForGood (LibraryState& state);
} // namespace hidbridge
