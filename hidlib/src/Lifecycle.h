// Finalising the library: by HID_Finalize on the caller's thread, or as the library is unloaded.
#pragma once

#include "LibraryState.h"

namespace hidbridge
{
// HID_Finalize's work: stops and waits for the readers, destroys the
// window, frees the HID module and gives the instance back. Called with tableLock held.
void finaliseLocked (LibraryState& state);

// The finalising that FreeLibrary's detach may do under the loader lock:
// it takes no lock that another thread holds and waits for no thread. True
// when the library was finalised and its state may be released; false when
// it was left alone (a thread was inside it, or it was pinned).
bool finaliseForUnload();
} // namespace hidbridge
