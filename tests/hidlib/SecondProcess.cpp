// A second process on the same simulated machine as the test that starts it.
//   initialise: prints "initialise=<result>" and finalises again.
//   work: with a controller of its own, tries to initialise, then counts,
//         starts, writes, waits for the answer and reads it.
#include "hidbridge.h"

#include "bench/Usb.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
constexpr UINT kInput = WM_USER + 3;
int inputs = 0;

LRESULT CALLBACK procedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kInput)
        ++inputs;
    return DefWindowProcA (window, message, wParam, lParam);
}

int work()
{
    bench::plugController (1);
    const int initialised = HID_Initialize (GetModuleHandleA (nullptr));
    const int count = HID_GetDeviceCount();

    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = "SecondProcessClient";
    RegisterClassA (&windowClass);
    HWND window = CreateWindowExA (0, "SecondProcessClient", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HID_SetCallback (window, kInput, 0, 0);
    HID_Start();

    unsigned char report[64] {};
    report[0] = 0xF2;
    const int written = HID_Write (0, report, 64);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    MSG message {};
    while (inputs == 0 && std::chrono::steady_clock::now() < guard)
    {
        while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA (&message);
        std::this_thread::yield();
    }
    unsigned char data[256] {};
    int length = 0;
    HID_Input (0, data, &length);
    std::printf ("initialise=%d count=%d write=%d input=%d length=%d answer=%d\n", initialised, count, written, inputs,
                 length, data[0]);
    HID_Stop();
    HID_SetCallback (nullptr, 0, 0, 0);
    HID_Finalize();
    DestroyWindow (window);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "initialise") == 0)
    {
        std::printf ("initialise=%d\n", HID_Initialize (GetModuleHandleA (nullptr)));
        HID_Finalize();
        return 0;
    }
    if (argc == 2 && std::strcmp (argv[1], "work") == 0)
        return work();
    return 2;
}
