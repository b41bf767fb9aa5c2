// The audio association step of a refresh: which DirectSound output devices
// belong to which entry of the device table.
#pragma once

#include "LibraryState.h"

namespace hidbridge
{
// True when the system runs the association: NT family, major version 5 or later.
bool audioAssociationApplies();

// Fills audioGuid1/2, audioName1/2 and audioRepeat of the entries of
// state.deviceList, which the refresh has just cleared. Runs on the
// refreshing thread with tableLock held.
void associateAudioDevices (LibraryState& state);
} // namespace hidbridge
