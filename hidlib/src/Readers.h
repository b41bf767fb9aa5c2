// Reader threads, one per started controller, and the report exports.
#pragma once

#include "LibraryState.h"

namespace hidbridge
{
// Opens slot n from `path` for reading and starts its reader. Called with tableLock held.
void startReader (LibraryState& state, int n, const std::string& path);

// Asks slot n's reader to end, waits for it, closes the slot's entry and
// empties the slot. Called with tableLock held.
void stopReader (LibraryState& state, int n);

// HID_Stop's work. Called with tableLock held.
void stopLocked (LibraryState& state);
} // namespace hidbridge
