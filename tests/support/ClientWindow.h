// A window of the test's thread for the library's posted messages: its own
// window class, the messages it handled in order (once it exists), the device
// broadcasts counted (and, if asked, handed to a watcher), and optionally a
// registration for device-interface broadcasts. With it, pumping this
// thread's queue: the library's notification window is the thread's too.
// Built for the stand-in and for Windows alike.
#pragma once

#include "win32.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <vector>

struct PostedMessage
{
    UINT message;
    WPARAM hidNumber;
    bool operator== (const PostedMessage& other) const
    {
        return message == other.message && hidNumber == other.hidNumber;
    }
};

// For gtest's failure messages: "message 1026 for HID number 0".
inline void PrintTo (const PostedMessage& posted, std::ostream* out)
{
    *out << "message " << posted.message << " for HID number " << posted.hidNumber;
}

class ClientWindow
{
public:
    // Sees every message the window handles, as it handles it.
    using Watcher = std::function<void (UINT message, WPARAM wParam, LPARAM lParam)>;

    // Registers the class `className` and makes the window; valid() says
    // whether both worked.
    explicit ClientWindow (const char* className, Watcher watcher = {});
    // The registration, the window and its class go.
    ~ClientWindow();
    ClientWindow (const ClientWindow&) = delete;
    ClientWindow& operator= (const ClientWindow&) = delete;

    bool valid() const { return window != nullptr; }
    bool classRegistered() const { return registeredClass != 0; }
    HWND handle() const { return window; }

    // Registers the window for broadcasts of device interfaces of
    // `interfaceClass`, or of every class when it is null. False when refused.
    bool hearDeviceInterfaces (const GUID* interfaceClass);

    // Messages received but WM_DEVICECHANGE, in order: the library posts any
    // number it was given, 0 too.
    const std::vector<PostedMessage>& received() const { return messages; }
    // Those received so far, this thread's queue drained first; forgotten then.
    std::vector<PostedMessage> take();
    void forget() { messages.clear(); }
    int countOf (UINT message, WPARAM hidNumber) const;
    // WM_DEVICECHANGE broadcasts received.
    size_t deviceChanges() const { return broadcasts; }

private:
    static LRESULT CALLBACK procedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void hear (UINT message, WPARAM wParam, LPARAM lParam);

    const char* const className;
    const Watcher watcher;
    std::vector<PostedMessage> messages;
    size_t broadcasts = 0;
    ATOM registeredClass = 0;
    HWND window = nullptr;
    HDEVNOTIFY registration = nullptr;
};

// Dispatches everything queued to this thread, including what the
// dispatching itself posts.
void drainMessages();

// Drains this thread's queue until `done` holds, pausing `pause` between
// rounds (none: only a yield); false if it still does not after `limit`.
bool pumpUntil (const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds pause = std::chrono::milliseconds (0));
