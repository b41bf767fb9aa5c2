#include "WithController.h"

#include "hidbridge.h"
#include "update/TransferReports.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace conformance
{
namespace
{
const char* const kWindowClass = "VXM-Conformance-Controller";
const UINT kInputMessage = WM_USER + 0x210;
const UINT kArrivalMessage = WM_USER + 0x211;
const UINT kRemovalMessage = WM_USER + 0x212;

// Upper bounds for what the system does in its own time; each wait ends as
// soon as its message is there.
const DWORD kAnswerWaitMs = 5000;
const DWORD kDeviceChangeWaitMs = 20000;
const DWORD kPumpSliceMs = 10;

const int kAnnouncedVersion = 103; // any version the announce can carry

struct Notice
{
    UINT message;
    WPARAM hidNo;
};

// Filled by the window procedure, on this thread only.
std::vector<Notice> notices;
// How many times the system has told this window that a HID interface left.
int hidInterfaceRemovals = 0;

bool isHidInterfaceRemoval (WPARAM event, LPARAM lParam)
{
    if (event != DBT_DEVICEREMOVECOMPLETE || lParam == 0)
        return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*> (lParam);
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || header->dbch_size < sizeof (DEV_BROADCAST_DEVICEINTERFACE_A))
        return false;
    GUID hidGuid {};
    HidD_GetHidGuid (&hidGuid);
    return reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*> (lParam)->dbcc_classguid == hidGuid;
}

LRESULT CALLBACK noticeProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kInputMessage || message == kArrivalMessage || message == kRemovalMessage)
    {
        notices.push_back ({ message, wParam });
        return 0;
    }
    if (message == WM_DEVICECHANGE && isHidInterfaceRemoval (wParam, lParam))
        ++hidInterfaceRemovals;
    return DefWindowProcA (window, message, wParam, lParam);
}

// Tells `window` of the system's HID interfaces coming and going.
HDEVNOTIFY registerForHidInterfaces (HWND window)
{
    DEV_BROADCAST_DEVICEINTERFACE_A filter {};
    filter.dbcc_size = sizeof (filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid (&filter.dbcc_classguid);
    return RegisterDeviceNotificationA (window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

// Dispatches this thread's messages (the library's notification window is
// this thread's too) until `seen` holds or the time is up.
bool pumpUntil (DWORD limitMs, const std::function<bool()>& seen)
{
    const DWORD started = GetTickCount();
    for (;;)
    {
        MSG message {};
        while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA (&message);
        if (seen())
            return true;
        if (GetTickCount() - started > limitMs)
            return false;
        Sleep (kPumpSliceMs);
    }
}

bool noticed (UINT message, WPARAM hidNo)
{
    for (const auto& notice : notices)
        if (notice.message == message && notice.hidNo == hidNo)
            return true;
    return false;
}

std::string noticesText()
{
    std::string text;
    for (const auto& notice : notices)
        text += (text.empty() ? "" : ", ") + std::string (notice.message == kInputMessage     ? "input "
                                                          : notice.message == kArrivalMessage ? "arrival "
                                                                                              : "removal ")
                + std::to_string (notice.hidNo);
    return text.empty() ? "none" : text;
}

// The check, or its mark when this machine cannot answer it.
void checkUnlessUnanswerable (Checks& c, const std::string& name, bool ok, const std::string& detail)
{
    const std::string why = whyUnanswerable (name);
    if (why.empty())
        c.check (name, ok, detail);
    else
        c.skip (name, why);
}

// What the library lists of one controller at HID number 0.
void checkListed (Checks& c, const std::string& when)
{
    c.equal (when + ": HID_GetDeviceCount is 1", HID_GetDeviceCount(), 1);
    std::vector<int> numbers (hidbridge::kHidNumbers, -7);
    const int listed = HID_EnumHIDno (numbers.data());
    c.check (when + ": HID_EnumHIDno lists HID number 0 alone", listed == 1 && numbers[0] == 0 && numbers[1] == -7,
             "wrote " + std::to_string (listed) + ", first " + std::to_string (numbers[0]));
    c.equal (when + ": HID_GetDeviceType (0) is the controller's", HID_GetDeviceType (0), hidbridge::kTypeController);
    c.equal (when + ": HID_GetDeviceType (1) is none", HID_GetDeviceType (1), hidbridge::kTypeNone);
}

// The announce of an update without sections goes out; the controller
// accepts it, and its answer is what HID_Input gives.
void checkExchange (Checks& c, const std::string& when)
{
    notices.clear();
    std::vector<unsigned char> announce (transfer::kReportLength, 0);
    transfer::buildUpdateStart (announce.data(), kAnnouncedVersion, 0, transfer::SectionTable {});
    c.equal (when + ": HID_Write of a 64-byte report succeeds", HID_Write (0, announce.data(), transfer::kReportLength), 1);
    const bool answered = pumpUntil (kAnswerWaitMs, [] { return noticed (kInputMessage, 0); });
    c.check (when + ": the answer's input message names HID number 0", answered, "messages: " + noticesText());

    unsigned char answer[hidbridge::kReportBufferBytes];
    std::memset (answer, 0xA5, sizeof answer);
    int length = -1;
    HID_Input (0, answer, &length);
    c.equal (when + ": HID_Input gives the report's 64 bytes", length, transfer::kReportLength);
    c.check (when + ": which start with the controller's acceptance",
             answer[0] == transfer::AnsStartAccepted && answer[1] == 0,
             "got " + std::to_string (answer[0]) + " " + std::to_string (answer[1]));
    bool zeroTail = true;
    for (size_t i = hidbridge::kDeliveredBytes; i < size_t (transfer::kReportLength); ++i)
        zeroTail = zeroTail && answer[i] == 0;
    c.check (when + ": and end in zeros behind the delivered bytes", zeroTail);
}
} // namespace

void checkWithController (Checks& c, ControllerSwitch& controller, int revision)
{
    c.group ("with a controller");
    notices.clear();
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = noticeProcedure;
    windowClass.hInstance = GetModuleHandleA (nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA (&windowClass);
    HWND window = CreateWindowExA (0, kWindowClass, "Conformance controller", WS_OVERLAPPEDWINDOW | WS_DISABLED, 0, 0,
                                   10, 10, nullptr, nullptr, windowClass.hInstance, nullptr);
    c.check ("a window for the library's messages", window != nullptr);
    HDEVNOTIFY hidInterfaces = registerForHidInterfaces (window);
    c.check ("the window hears of HID interfaces leaving", hidInterfaces != nullptr);

    c.equal ("HID_Initialize succeeds", HID_Initialize (windowClass.hInstance), 1);
    HID_SetCallback (window, kInputMessage, kArrivalMessage, kRemovalMessage);
    HID_Start();
    checkListed (c, "plugged");

    int values[2] = { 7, 7 };
    const int searched = HID_GetFirmwareVersion (hidbridge::kTypeController, values, 2);
    c.check ("HID_GetFirmwareVersion (16) completes its search and leaves the second value 0",
             searched == 1 && values[1] == 0, "got " + std::to_string (searched) + ", " + std::to_string (values[1]));
    checkUnlessUnanswerable (c, kRevisionCheck, values[0] == revision,
                             "got " + std::to_string (values[0]) + ", expected " + std::to_string (revision));

    checkExchange (c, "plugged");

    notices.clear();
    hidInterfaceRemovals = 0;
    c.check ("the controller is unplugged", controller.unplug());
    const bool removed = pumpUntil (kDeviceChangeWaitMs, [] { return noticed (kRemovalMessage, 0); });
    c.check ("a removal message names HID number 0", removed, "messages: " + noticesText());
    c.check ("and no arrival message came", ! noticed (kArrivalMessage, 0), "messages: " + noticesText());
    c.equal ("unplugged: HID_GetDeviceCount is 0", HID_GetDeviceCount(), 0);
    c.equal ("unplugged: HID_GetDeviceType (0) is none", HID_GetDeviceType (0), hidbridge::kTypeNone);
    const std::vector<unsigned char> report (transfer::kReportLength, 0);
    c.equal ("unplugged: HID_Write (0) is refused", HID_Write (0, report.data(), transfer::kReportLength), 0);
    // The library tells of the removal as soon as its reads fail, which can
    // be before the system has let go of the device. The plugging in again
    // waits for the system, as a hand would: Wine 8's HID bus, given a new
    // device while it still removes the old one, drops the new one from its
    // list of devices (it unlinks the old one's entry twice).
    const bool letGo = pumpUntil (kDeviceChangeWaitMs, [] { return hidInterfaceRemovals > 0; });
    c.check ("unplugged: the system tells of the HID interface's removal", letGo);

    notices.clear();
    c.check ("the controller is plugged in again", controller.plug());
    const bool arrived = pumpUntil (kDeviceChangeWaitMs, [] { return noticed (kArrivalMessage, 0); });
    c.check ("an arrival message names HID number 0", arrived, "messages: " + noticesText());
    c.check ("and no removal message came", ! noticed (kRemovalMessage, 0), "messages: " + noticesText());
    checkListed (c, "plugged in again");
    checkExchange (c, "plugged in again");

    HID_Stop();
    HID_SetCallback (nullptr, 0, 0, 0);
    HID_Finalize();
    if (hidInterfaces != nullptr)
        UnregisterDeviceNotification (hidInterfaces);
    DestroyWindow (window);
    UnregisterClassA (kWindowClass, windowClass.hInstance);
}
} // namespace conformance
