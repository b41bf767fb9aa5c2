// hidbridge in this process over the host's device source on the real
// kernel: the controller is a USB HID gadget on dummy_hcd (run in the guest
// of the real-kernel lane, as root), so that usbhid, hidraw, sysfs and udev's
// daemon are the kernel's own. A client window takes the library's posted
// messages; the test thread pumps them.
#pragma once

#include "gadget/GadgetController.h"

#include "emulated/MirrorModel.h"

#include "hidbridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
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

std::ostream& operator<< (std::ostream& out, const PostedMessage& m);

class LibraryOverGadgetTest : public ::testing::Test
{
protected:
    static constexpr UINT kRemoval = WM_USER + 1;
    static constexpr UINT kArrival = WM_USER + 2;
    static constexpr UINT kInput = WM_USER + 3;
    static constexpr int kControllerType = 16;
    static constexpr size_t kInputDataBytes = 54; // what HID_Input hands out of a report

    void SetUp() override;
    void TearDown() override;

    // A controller whose USB revision reads as `bcdDevice`, answering as a MirrorModel, not yet plugged.
    std::unique_ptr<gadget::GadgetController> controllerWithBcd (uint16_t bcdDevice);
    std::unique_ptr<gadget::GadgetController> controllerAt (int revision = 102);

    // HID_Initialize and HID_SetCallback with the client window and the three messages.
    void initialise();
    void drainMessages();
    // Pumps until `done` holds; false if it still does not after a generous guard time.
    bool pumpUntil (const std::function<bool()>& done);
    // Messages the client window received (WM_DEVICECHANGE aside), in order; drained first.
    std::vector<PostedMessage> takeMessages();
    int countOf (UINT message, WPARAM hidNumber) const;

    // 64 bytes that mark the report; and as the gadget receives them, report ID 0 first.
    static std::vector<unsigned char> dataMarked (unsigned char mark);
    static bench::Report reportMarked (unsigned char mark);
    // The HID interface paths SetupAPI lists as present.
    static std::vector<std::string> listedInterfaces();
    static std::vector<int> enumerated();
    static int firmwareRevision();

    std::shared_ptr<emulated::MirrorModel> mirror = std::make_shared<emulated::MirrorModel>();
    HWND client = nullptr;
};
