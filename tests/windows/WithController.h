// The checks with a controller plugged in: what hidbridge lists of it, a
// report out and its answer in, and the removal and arrival messages as the
// controller is unplugged and plugged in again.
#pragma once

#include "Checks.h"
#include "ControllerSwitch.h"

namespace conformance
{
// The controller is plugged in, at `revision`, when this starts; it is
// plugged in again when this ends.
void checkWithController (Checks& c, ControllerSwitch& controller, int revision);
} // namespace conformance
