// The hidraw nodes the system would not let this process open, kept so that
// the program can tell its user why a device it looks for seems absent.
#pragma once

#include "HidrawNodes.h"

#include "seam/DeviceSource.h"

#include <vector>

namespace host
{
// An open of the node failed with `error`; only permission refusals are kept.
void noteOpenFailure (const HidrawNode& node, int error);
// The node opened: whatever stood in the way is gone.
void noteOpened (const HidrawNode& node);
// The refused nodes whose sysfs directory is still there.
std::vector<seam::RefusedNode> refusedNodes();
} // namespace host
