// Window classes, windows and per-thread message queues.
#pragma once

#include "standin/windowing.h"

#include <functional>
#include <memory>
#include <vector>

namespace standin
{
// Sends `message` to `window` without waiting for the answer, as the system
// sends device events: it runs when the window's thread next retrieves
// messages (or waits in a send of its own), ahead of that thread's posted
// messages, with lParam pointing at a copy of `payload` (none when empty)
// during the window procedure's call only. A thread that never answers
// holds nobody up. False when the window or its thread is gone.
bool notifyWithPayload (HWND window, UINT message, WPARAM wParam, std::vector<unsigned char> payload);

// The same, but sent as SendMessageTimeout with SMTO_ABORTIFHUNG sends:
// at once on the window's own thread, else waiting at most `timeoutMs` for
// the answer, and not at all for a thread that is not responding. False
// when the window is gone or did not answer in time.
bool sendWithPayload (HWND window, UINT message, WPARAM wParam, std::vector<unsigned char> payload, DWORD timeoutMs);

// Every live window, for broadcasts.
std::vector<HWND> allWindows();
} // namespace standin
