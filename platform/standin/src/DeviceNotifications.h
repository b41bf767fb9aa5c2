// Device-change broadcasts, as the bench sends them when devices come and go.
#pragma once

#include "standin/devicenotify.h"
#include "standin/windowing.h"

#include <string>

namespace standin
{
// WM_DEVICECHANGE with `event` and a DEV_BROADCAST_DEVICEINTERFACE_A header
// for `interfaceClass` and `path`, posted to every window registered for
// that class (or for all classes).
void broadcastDeviceInterface (WPARAM event, const GUID& interfaceClass, const std::string& path);

// WM_DEVICECHANGE with DBT_DEVNODES_CHANGED and no header, posted to every window.
void broadcastDevNodesChanged();
} // namespace standin
