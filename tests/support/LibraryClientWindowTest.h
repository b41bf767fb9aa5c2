// A test whose thread is the HID library's client: the client window made
// before each test, and after it the library stopped and finalised, the
// thread's queue drained and the window gone. The test thread pumps; it owns
// the client window and, once initialised, the library's window too.
#pragma once

#include "ClientWindow.h"

#include "hidbridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class LibraryClientWindowTest : public ::testing::Test
{
protected:
    static constexpr UINT kRemoval = WM_USER + 1;
    static constexpr UINT kArrival = WM_USER + 2;
    static constexpr UINT kInput = WM_USER + 3;

    // `windowClass` names the client window's class; pumpUntil waits at most
    // `pumpGuard`, pausing `pumpPause` between rounds.
    LibraryClientWindowTest (const char* windowClass, std::chrono::milliseconds pumpGuard,
                             std::chrono::milliseconds pumpPause);

    void SetUp() override;
    // stopLibrary(), then closeWindow().
    void TearDown() override;
    // HID_Stop, no callback, HID_Finalize.
    void stopLibrary();
    // This thread's queue drained, the client window gone.
    void closeWindow();

    // HID_Initialize and HID_SetCallback with the client window and the three messages.
    void initialise();

    // Dispatches everything queued to this thread, including what the
    // dispatching itself posts.
    void drainMessages();
    // Pumps until `done` holds; false if it still does not after the guard time.
    bool pumpUntil (const std::function<bool()>& done);

    // Messages the client window received (WM_DEVICECHANGE aside), in order; drained first.
    std::vector<PostedMessage> takeMessages();
    int countOf (UINT message, WPARAM hidNumber) const;

    std::unique_ptr<ClientWindow> clientWindow;
    HWND client = nullptr;

private:
    const char* const windowClass;
    const std::chrono::milliseconds pumpGuard;
    const std::chrono::milliseconds pumpPause;
};
