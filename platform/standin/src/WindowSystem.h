// Window classes, windows and per-thread message queues.
#pragma once

#include "standin/windowing.h"

#include <functional>
#include <memory>
#include <vector>

namespace standin
{
// Queues `message` to the owner thread of `window` with a copy of `payload`;
// at dispatch, lParam points at that copy (as WM_DEVICECHANGE's broadcast
// header does on Windows). False when the window does not exist.
bool postWithPayload (HWND window, UINT message, WPARAM wParam, std::vector<unsigned char> payload);

// Every live window, for broadcasts.
std::vector<HWND> allWindows();
} // namespace standin
