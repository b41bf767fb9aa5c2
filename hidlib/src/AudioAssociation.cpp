#include "AudioAssociation.h"

namespace hidbridge
{
// The association is not there yet: no entry gets an audio device.
bool audioAssociationApplies() { return false; }

void associateAudioDevices (LibraryState&) {}
} // namespace hidbridge
