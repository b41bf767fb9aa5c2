#pragma once

#include "device/MessagePumpBridge.h"
#include "hidbridge.h"
#include "win32.h"

#include <atomic>
#include <memory>

class HidCtrl;

// The connection to hidbridge: starts and stops the library, owns the hidden
// window on which the library posts its notifications, chooses which of the
// library's devices is the controller and turns each notification into a
// call on HidCtrl.
class HidUtil
{
public:
    // Device types wanted, indexed by deviceKind (the program passes
    // fileValid): without a valid update file a type no controller has.
    static constexpr int kWantedDeviceType[2] = { 0, hidbridge::kTypeController };
    static constexpr UINT kMsgDeviceRemoved = WM_USER + 1;
    static constexpr UINT kMsgDeviceArrived = WM_USER + 2;
    static constexpr UINT kMsgInputReport = WM_USER + 3;
    static constexpr const char* kWindowClassName = "HID_WINDOW_CALLBACK";

    HidUtil() = default;
    virtual ~HidUtil();

    bool open (HidCtrl* owner, int deviceKind);
    void close();
    bool findDevice();
    bool releaseDevice();
    int firmwareVersion();
    int readInput (unsigned char* buffer, int size);
    bool write (const unsigned char* data, int count); // worker thread

private:
    static LRESULT CALLBACK windowProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void onDeviceRemoved (int hidNumber);
    static void onDeviceArrived (int hidNumber);
    static void onInputReport (int hidNumber);

    HidCtrl* owner = nullptr;
    int deviceKind = 0;
    HINSTANCE instance = nullptr;
    std::unique_ptr<MessagePumpBridge> pumpBridge; // lives as long as callbackWindow
    HWND callbackWindow = nullptr;
    std::atomic<int> hidNo { -1 }; // read by the worker while the message thread may clear it
};
