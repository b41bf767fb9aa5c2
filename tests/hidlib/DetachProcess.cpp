// A process that ends while the library cannot be finalised, for DetachTest.
//   reader-stuck: a reader is stuck in posting its input message, so it can
//                 never see a request to stop.
//   lock-held:    another thread is stuck inside the library with its table
//                 lock held, as a thread killed at process end may leave it.
// Each prints "stuck" once the library is in that state, then ends the
// process with ExitProcess (0). It exits with 3 if the state never comes.
#include "ClientWindow.h"

#include "hidbridge.h"

#include "bench/Usb.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
constexpr UINT kRemoval = WM_USER + 1;
constexpr UINT kArrival = WM_USER + 2;
constexpr UINT kInput = WM_USER + 3;
constexpr auto kStateGuard = std::chrono::seconds (20);

std::atomic<bool> hookArmed { false };
std::atomic<bool> hookEntered { false };

// Runs on whichever thread posts to the hooked queue; once armed, that thread never comes back.
void blockingWakeHook (void*)
{
    if (! hookArmed.load())
        return;
    hookEntered.store (true);
    for (;;)
        std::this_thread::sleep_for (std::chrono::hours (1));
}

// The client window stays for the rest of the process, which ends without taking it down.
ClientWindow* clientWindow = nullptr;

HWND makeHookedClientWindow()
{
    StandinSetWakeHook (blockingWakeHook, nullptr);
    clientWindow = new ClientWindow ("DetachProcessClient");
    return clientWindow->handle();
}

bool waitForHook()
{
    const auto guard = std::chrono::steady_clock::now() + kStateGuard;
    while (! hookEntered.load() && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return hookEntered.load();
}

[[noreturn]] void endWhenStuck()
{
    if (! waitForHook())
    {
        std::printf ("never stuck\n");
        std::fflush (stdout);
        std::_Exit (3);
    }
    std::printf ("stuck\n");
    std::fflush (stdout);
    ExitProcess (0);
}

[[noreturn]] void readerStuck()
{
    bench::plugController (1);
    HID_Initialize (GetModuleHandleA (nullptr));
    // The client window's queue lives on a thread of its own that never pumps:
    // the reader's post runs the hook on the reader's thread.
    std::atomic<HWND> client { nullptr };
    std::thread owner ([&client] {
        client.store (makeHookedClientWindow());
        for (;;)
            std::this_thread::sleep_for (std::chrono::hours (1));
    });
    owner.detach();
    while (client.load() == nullptr)
        std::this_thread::yield();
    HID_SetCallback (client.load(), kInput, kArrival, kRemoval);
    HID_Start();
    hookArmed.store (true);
    unsigned char report[64] {};
    HID_Write (0, report, 64); // the controller answers; the reader posts the input
    endWhenStuck();
}

[[noreturn]] void lockHeld()
{
    bench::plugController (1);
    HID_Initialize (GetModuleHandleA (nullptr));
    HWND client = makeHookedClientWindow();
    HID_SetCallback (client, kInput, kArrival, kRemoval);
    HID_Start();
    hookArmed.store (true);
    std::thread ender (endWhenStuck);
    ender.detach();
    // The arrival is handled here, with the table lock held, and its posted
    // message runs the hook on this thread.
    bench::plugController (2);
    for (;;)
    {
        drainMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "reader-stuck") == 0)
        readerStuck();
    if (argc == 2 && std::strcmp (argv[1], "lock-held") == 0)
        lockHeld();
    std::fprintf (stderr, "usage: %s reader-stuck|lock-held\n", argv[0]);
    return 2;
}
