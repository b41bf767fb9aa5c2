// hidbridge in this process over the host's device source, the host being
// the emulated machine: one test bed for the whole process (the host
// source's udev monitor, once started, listens to it), a client window for
// the library's posted messages, and message pumping on the test thread.
#pragma once

#include "emulated/EmulatedController.h"
#include "emulated/MirrorModel.h"
#include "emulated/TestBed.h"

#include "hidbridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

class LibraryOverHostTest : public ::testing::Test
{
protected:
    static constexpr UINT kRemoval = WM_USER + 1;
    static constexpr UINT kArrival = WM_USER + 2;
    static constexpr UINT kInput = WM_USER + 3;
    static constexpr int kControllerType = 16;
    static constexpr size_t kInputDataBytes = 54; // what HID_Input hands out of a report

    void SetUp() override;
    void TearDown() override;

    // The process's emulated machine.
    static emulated::TestBed& machine();

    // A controller at the revision, answering as a MirrorModel, not yet plugged.
    std::unique_ptr<emulated::EmulatedController> controllerAt (int revision = 102);

    // HID_Initialize and HID_SetCallback with the client window and the three messages.
    void initialise();
    void drainMessages();
    // Pumps until `done` holds; false if it still does not after a generous guard time.
    bool pumpUntil (const std::function<bool()>& done);
    // Messages the client window received (WM_DEVICECHANGE aside), in order; drained first.
    std::vector<PostedMessage> takeMessages();
    int countOf (UINT message, WPARAM hidNumber) const;

    // 64 bytes that mark the report; and as the node receives them, report ID 0 first.
    static std::vector<unsigned char> dataMarked (unsigned char mark);
    static bench::Report reportMarked (unsigned char mark);
    // The HID interface paths SetupAPI lists as present.
    static std::vector<std::string> listedInterfaces();

    std::shared_ptr<emulated::MirrorModel> mirror = std::make_shared<emulated::MirrorModel>();
    HWND client = nullptr;
};
