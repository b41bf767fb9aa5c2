// hidbridge in this process over the host's device source, whatever stands
// behind the host's hidraw nodes (the emulated machine, or the real kernel's
// USB gadget in the guest lane): a client window for the library's posted
// messages, message pumping on the test thread, and reports marked so that
// each can be told apart.
#pragma once

#include "LibraryClientWindowTest.h"

#include "emulated/MirrorModel.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class LibraryClientTest : public LibraryClientWindowTest
{
protected:
    static constexpr int kControllerType = 16;
    static constexpr size_t kInputDataBytes = 54; // what HID_Input hands out of a report

    // `windowClass` names the client window's class; `pumpGuard` is how long
    // pumpUntil waits at most.
    LibraryClientTest (const char* windowClass, std::chrono::seconds pumpGuard);

    // The stand-in must ask the host's devices; the client window is made.
    void SetUp() override;

    // 64 bytes that mark the report; and as the controller receives them, report ID 0 first.
    static std::vector<unsigned char> dataMarked (unsigned char mark);
    static bench::Report reportMarked (unsigned char mark);
    // The HID interface paths SetupAPI lists as present.
    static std::vector<std::string> listedInterfaces();
    // HID_EnumHIDno's numbers.
    static std::vector<int> enumerated();
    // HID_GetFirmwareVersion of the controller's type.
    static int firmwareRevision();

    std::shared_ptr<emulated::MirrorModel> mirror = std::make_shared<emulated::MirrorModel>();
};
