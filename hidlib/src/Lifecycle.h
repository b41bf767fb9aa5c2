// Finalising the library: by HID_Finalize on the caller's thread, or as the library is unloaded.
#pragma once

#include "LibraryState.h"

namespace hidbridge
{
// HID_Finalize's work: stops and waits for the readers, destroys the
// window, frees the HID module and gives the instance back. Called with tableLock held.
void finaliseLocked (LibraryState& state);

// The finalising that FreeLibrary's detach may do under the loader lock:
// it takes no lock that another thread holds, waits for no thread and calls
// into no other library but for closing handles. An unloadable library was
// never initialised (initialising pins it), so it has no window, window
// class, notification or reader to let go of. True when its state may be
// released; false when it was left alone (a thread was inside it, or it
// was pinned).
bool finaliseForUnload();
} // namespace hidbridge
