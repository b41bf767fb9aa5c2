#include "device/HidUtil.h"

#include "device/HidCtrl.h"
#include "hidbridge.h"

#include <algorithm>
#include <cstring>

namespace
{
// The one open HidUtil of the process; the window procedure reaches it only here.
HidUtil* activeHidUtil = nullptr;
} // namespace

HidUtil::~HidUtil() { close(); }

bool HidUtil::open (HidCtrl* newOwner, int kind)
{
    if (activeHidUtil != nullptr)
        return false;
    activeHidUtil = this;
    owner = newOwner;
    deviceKind = std::clamp (kind, 0, 1);

    instance = GetModuleHandleA (nullptr);
    if (instance == nullptr)
    {
        close();
        return false;
    }

    WNDCLASSA windowClass {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = &HidUtil::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA (nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH> (GetStockObject (BLACK_BRUSH));
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassA (&windowClass);

    pumpBridge = std::make_unique<MessagePumpBridge>();
    callbackWindow = CreateWindowExA (0, kWindowClassName, kWindowClassName, WS_OVERLAPPEDWINDOW | WS_DISABLED, 0, 0,
                                      10, 10, nullptr, nullptr, instance, nullptr);
    if (callbackWindow == nullptr)
    {
        close();
        return false;
    }
    ShowWindow (callbackWindow, SW_HIDE);

    HID_Initialize (instance);
    HID_SetCallback (callbackWindow, kMsgInputReport, kMsgDeviceArrived, kMsgDeviceRemoved);
    HID_Start();
    return true;
}

void HidUtil::close()
{
    releaseDevice();
    // Another HidUtil may be the open one when this one failed to open.
    if (activeHidUtil == this)
        activeHidUtil = nullptr;
    owner = nullptr;
    if (instance != nullptr && callbackWindow != nullptr)
    {
        HID_Stop();
        HID_SetCallback (nullptr, 0, 0, 0);
        HID_Finalize();
        DestroyWindow (callbackWindow);
        UnregisterClassA (kWindowClassName, instance);
    }
    instance = nullptr;
    callbackWindow = nullptr;
    pumpBridge.reset();
}

bool HidUtil::findDevice()
{
    if (hidNo.load() >= 0)
        return true;

    int numbers[hidbridge::kHidNumbers] {};
    const int count = std::clamp (HID_EnumHIDno (numbers), 0, hidbridge::kHidNumbers);
    for (int i = 0; i < count; ++i)
    {
        if (HID_GetDeviceType (static_cast<unsigned int> (numbers[i])) == kWantedDeviceType[deviceKind])
        {
            hidNo = numbers[i];
            return true;
        }
    }
    releaseDevice();
    return false;
}

bool HidUtil::releaseDevice() { return hidNo.exchange (-1) >= 0; }

int HidUtil::firmwareVersion()
{
    if (hidNo.load() < 0)
        return 0;
    int values[2] = { 0, 0 };
    HID_GetFirmwareVersion (kWantedDeviceType[deviceKind], values, 1);
    return values[0];
}

int HidUtil::readInput (unsigned char* buffer, int size)
{
    const int number = hidNo.load();
    if (buffer == nullptr || size <= 0 || number < 0)
        return 0;
    // HID_Input takes no size: it copies into a buffer of the library's, and
    // the caller gets what fits its own.
    unsigned char report[hidbridge::kReportBufferBytes] {};
    int length = 0;
    HID_Input (number, report, &length);
    length = std::clamp (length, 0, std::min (size, static_cast<int> (sizeof report)));
    std::memcpy (buffer, report, static_cast<size_t> (length));
    return length;
}

bool HidUtil::write (const unsigned char* data, int count)
{
    const int number = hidNo.load();
    if (data == nullptr || count <= 0 || number < 0)
        return false;
    return HID_Write (number, data, count) != 0;
}

LRESULT CALLBACK HidUtil::windowProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const int hidNumber = static_cast<int> (wParam);
    switch (message)
    {
        case kMsgDeviceRemoved: onDeviceRemoved (hidNumber); break;
        case kMsgDeviceArrived: onDeviceArrived (hidNumber); break;
        case kMsgInputReport: onInputReport (hidNumber); break;
        default: break;
    }
    return DefWindowProcA (window, message, wParam, lParam);
}

void HidUtil::onDeviceRemoved (int hidNumber)
{
    auto* util = activeHidUtil;
    if (util == nullptr || util->owner == nullptr || hidNumber != util->hidNo.load())
        return;
    util->releaseDevice();
    util->owner->deviceRemoved();
}

void HidUtil::onDeviceArrived (int)
{
    // The number in the message is not used: an arrival while a controller
    // is in use is ignored, otherwise the first suitable device is taken.
    auto* util = activeHidUtil;
    if (util == nullptr || util->owner == nullptr || util->hidNo.load() != -1)
        return;
    if (util->findDevice())
        util->owner->deviceArrived();
}

void HidUtil::onInputReport (int hidNumber)
{
    auto* util = activeHidUtil;
    if (util == nullptr || util->owner == nullptr || hidNumber != util->hidNo.load())
        return;
    util->owner->reportReceived();
}
