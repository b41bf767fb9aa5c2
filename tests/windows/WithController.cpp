#include "WithController.h"

#include "ClientWindow.h"

#include "hidbridge.h"
#include "update/TransferReports.h"

#include <chrono>
#include <cstring>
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
const std::chrono::milliseconds kAnswerWait (5000);
const std::chrono::milliseconds kDeviceChangeWait (20000);
const std::chrono::milliseconds kPumpSlice (10);

const int kAnnouncedVersion = 103; // any version the announce can carry

// How many times the system has told the client window that a HID interface left.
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

void countHidInterfaceRemovals (UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE && isHidInterfaceRemoval (wParam, lParam))
        ++hidInterfaceRemovals;
}

bool noticed (const ClientWindow& window, UINT message, WPARAM hidNo)
{
    return window.countOf (message, hidNo) > 0;
}

std::string noticesText (const ClientWindow& window)
{
    std::string text;
    for (const auto& notice : window.received())
        if (notice.message == kInputMessage || notice.message == kArrivalMessage || notice.message == kRemovalMessage)
            text += (text.empty() ? "" : ", ") + std::string (notice.message == kInputMessage     ? "input "
                                                              : notice.message == kArrivalMessage ? "arrival "
                                                                                                  : "removal ")
                    + std::to_string (notice.hidNumber);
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
void checkExchange (Checks& c, ClientWindow& window, const std::string& when)
{
    window.forget();
    std::vector<unsigned char> announce (transfer::kReportLength, 0);
    transfer::buildUpdateStart (announce.data(), kAnnouncedVersion, 0, transfer::SectionTable {});
    c.equal (when + ": HID_Write of a 64-byte report succeeds", HID_Write (0, announce.data(), transfer::kReportLength), 1);
    const bool answered = pumpUntil ([&] { return noticed (window, kInputMessage, 0); }, kAnswerWait, kPumpSlice);
    c.check (when + ": the answer's input message names HID number 0", answered, "messages: " + noticesText (window));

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
    ClientWindow window (kWindowClass, countHidInterfaceRemovals);
    c.check ("a window for the library's messages", window.valid());
    GUID hidGuid {};
    HidD_GetHidGuid (&hidGuid);
    c.check ("the window hears of HID interfaces leaving", window.hearDeviceInterfaces (&hidGuid));

    c.equal ("HID_Initialize succeeds", HID_Initialize (GetModuleHandleA (nullptr)), 1);
    HID_SetCallback (window.handle(), kInputMessage, kArrivalMessage, kRemovalMessage);
    HID_Start();
    checkListed (c, "plugged");

    int values[2] = { 7, 7 };
    const int searched = HID_GetFirmwareVersion (hidbridge::kTypeController, values, 2);
    c.check ("HID_GetFirmwareVersion (16) completes its search and leaves the second value 0",
             searched == 1 && values[1] == 0, "got " + std::to_string (searched) + ", " + std::to_string (values[1]));
    checkUnlessUnanswerable (c, kRevisionCheck, values[0] == revision,
                             "got " + std::to_string (values[0]) + ", expected " + std::to_string (revision));

    checkExchange (c, window, "plugged");

    window.forget();
    hidInterfaceRemovals = 0;
    c.check ("the controller is unplugged", controller.unplug());
    const bool removed = pumpUntil ([&] { return noticed (window, kRemovalMessage, 0); }, kDeviceChangeWait, kPumpSlice);
    c.check ("a removal message names HID number 0", removed, "messages: " + noticesText (window));
    c.check ("and no arrival message came", ! noticed (window, kArrivalMessage, 0), "messages: " + noticesText (window));
    c.equal ("unplugged: HID_GetDeviceCount is 0", HID_GetDeviceCount(), 0);
    c.equal ("unplugged: HID_GetDeviceType (0) is none", HID_GetDeviceType (0), hidbridge::kTypeNone);
    const std::vector<unsigned char> report (transfer::kReportLength, 0);
    c.equal ("unplugged: HID_Write (0) is refused", HID_Write (0, report.data(), transfer::kReportLength), 0);
    // The library tells of the removal as soon as its reads fail, which can
    // be before the system has let go of the device. The plugging in again
    // waits for the system, as a hand would: Wine 8's HID bus, given a new
    // device while it still removes the old one, drops the new one from its
    // list of devices (it unlinks the old one's entry twice).
    const bool letGo = pumpUntil ([] { return hidInterfaceRemovals > 0; }, kDeviceChangeWait, kPumpSlice);
    c.check ("unplugged: the system tells of the HID interface's removal", letGo);

    window.forget();
    c.check ("the controller is plugged in again", controller.plug());
    const bool arrived = pumpUntil ([&] { return noticed (window, kArrivalMessage, 0); }, kDeviceChangeWait, kPumpSlice);
    c.check ("an arrival message names HID number 0", arrived, "messages: " + noticesText (window));
    c.check ("and no removal message came", ! noticed (window, kRemovalMessage, 0), "messages: " + noticesText (window));
    checkListed (c, "plugged in again");
    checkExchange (c, window, "plugged in again");

    HID_Stop();
    HID_SetCallback (nullptr, 0, 0, 0);
    HID_Finalize();
}
} // namespace conformance
