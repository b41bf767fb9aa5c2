// A test's own client window for the library's posted messages, the bench
// emptied before and after, and message pumping on the test thread (which
// owns both the client window and, once initialised, the library's window).
#pragma once

#include "ClientWindow.h"

#include "hidbridge.h"

#include "bench/Usb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class LibraryTest : public ::testing::Test
{
protected:
    static constexpr UINT kRemoval = WM_USER + 1;
    static constexpr UINT kArrival = WM_USER + 2;
    static constexpr UINT kInput = WM_USER + 3;
    // The report the bench's controller answers every output report with, without its report ID.
    static constexpr unsigned char kAnswerCode = 0xF8;

    void SetUp() override;
    void TearDown() override;

    // HID_Initialize and HID_SetCallback with the client window and the three messages.
    void initialise();

    // Dispatches everything queued to this thread, including what the
    // dispatching itself posts.
    void drainMessages();
    // Pumps until `done` holds; false if it still does not after a generous guard time.
    bool pumpUntil (const std::function<bool()>& done);

    // Messages the client window received (WM_DEVICECHANGE aside), in order; drained first.
    std::vector<PostedMessage> takeMessages();
    size_t deviceChangeBroadcasts() const;
    int countOf (UINT message, WPARAM hidNumber) const;

    // HID_Write of 64 bytes that mark the report.
    static std::vector<unsigned char> reportMarked (unsigned char mark);
    int writeMarked (int hidNo, unsigned char mark);
    // The ports whose device received a report marked `mark`.
    static std::vector<int> portsThatReceived (unsigned char mark, const std::vector<int>& ports);

    std::unique_ptr<ClientWindow> clientWindow;
    HWND client = nullptr;
};
