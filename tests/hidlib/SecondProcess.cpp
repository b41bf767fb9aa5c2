// A second process on the same simulated machine as the test that starts it.
//   initialise: prints "initialise=<result>" and finalises again.
//   work: with a controller of its own, tries to initialise, then counts,
//         starts, writes, waits for the answer and reads it.
#include "ClientWindow.h"

#include "hidbridge.h"

#include "bench/Usb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace
{
constexpr UINT kInput = WM_USER + 3;

int work()
{
    bench::plugController (1);
    const int initialised = HID_Initialize (GetModuleHandleA (nullptr));
    const int count = HID_GetDeviceCount();

    ClientWindow window ("SecondProcessClient");
    HID_SetCallback (window.handle(), kInput, 0, 0);
    HID_Start();

    unsigned char report[64] {};
    report[0] = 0xF2;
    const int written = HID_Write (0, report, 64);
    const auto inputCount = [&window]
    {
        const auto& received = window.received();
        return int (std::count_if (received.begin(), received.end(),
                                   [] (const PostedMessage& m) { return m.message == kInput; }));
    };
    pumpUntil ([&] { return inputCount() != 0; }, std::chrono::seconds (20));
    const int inputs = inputCount();
    unsigned char data[256] {};
    int length = 0;
    HID_Input (0, data, &length);
    std::printf ("initialise=%d count=%d write=%d input=%d length=%d answer=%d\n", initialised, count, written, inputs,
                 length, data[0]);
    HID_Stop();
    HID_SetCallback (nullptr, 0, 0, 0);
    HID_Finalize();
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
