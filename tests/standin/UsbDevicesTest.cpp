// The stand-in's HID, SetupAPI, file and device-notification calls over the
// bench's USB devices.
#include "ClientWindow.h"

#include "win32.h"

#include "bench/Usb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr DWORD kGuardMs = 10000;

GUID hidGuid()
{
    GUID guid {};
    HidD_GetHidGuid (&guid);
    return guid;
}

std::vector<std::string> listedInterfaces (DWORD flags = DIGCF_DEVICEINTERFACE | DIGCF_PRESENT)
{
    const GUID guid = hidGuid();
    HDEVINFO set = SetupDiGetClassDevsA (&guid, nullptr, nullptr, flags);
    EXPECT_NE (set, INVALID_HANDLE_VALUE);
    std::vector<std::string> paths;
    for (DWORD index = 0;; ++index)
    {
        SP_DEVICE_INTERFACE_DATA data {};
        data.cbSize = sizeof (data);
        if (! SetupDiEnumDeviceInterfaces (set, nullptr, &guid, index, &data))
        {
            EXPECT_EQ (GetLastError(), DWORD (ERROR_NO_MORE_ITEMS));
            break;
        }
        DWORD required = 0;
        EXPECT_FALSE (SetupDiGetDeviceInterfaceDetailA (set, &data, nullptr, 0, &required, nullptr));
        EXPECT_EQ (GetLastError(), DWORD (ERROR_INSUFFICIENT_BUFFER));
        std::vector<unsigned char> storage (required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*> (storage.data());
        detail->cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        EXPECT_FALSE (SetupDiGetDeviceInterfaceDetailA (set, &data, detail, required - 1, nullptr, nullptr));
        EXPECT_TRUE (SetupDiGetDeviceInterfaceDetailA (set, &data, detail, required, nullptr, nullptr));
        paths.emplace_back (detail->DevicePath);
        EXPECT_EQ (paths.back().size() + 1 + offsetof (SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath), required);
    }
    SetupDiDestroyDeviceInfoList (set);
    return paths;
}

struct Node
{
    DEVINST devInst;
    std::vector<std::string> hardwareIds;
};

std::vector<Node> listedNodes()
{
    HDEVINFO set = SetupDiGetClassDevsA (nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    EXPECT_NE (set, INVALID_HANDLE_VALUE);
    std::vector<Node> nodes;
    for (DWORD index = 0;; ++index)
    {
        SP_DEVINFO_DATA data {};
        data.cbSize = sizeof (data);
        if (! SetupDiEnumDeviceInfo (set, index, &data))
            break;
        DWORD type = 0;
        DWORD required = 0;
        BYTE small[4];
        EXPECT_FALSE (SetupDiGetDeviceRegistryPropertyA (set, &data, SPDRP_HARDWAREID, &type, small, sizeof small,
                                                         &required));
        EXPECT_EQ (GetLastError(), DWORD (ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buffer (required);
        EXPECT_TRUE (SetupDiGetDeviceRegistryPropertyA (set, &data, SPDRP_HARDWAREID, &type, buffer.data(),
                                                        DWORD (buffer.size()), &required));
        EXPECT_EQ (type, DWORD (REG_MULTI_SZ));
        Node node { data.DevInst, {} };
        for (const char* text = reinterpret_cast<const char*> (buffer.data()); *text != 0; text += std::strlen (text) + 1)
            node.hardwareIds.emplace_back (text);
        EXPECT_EQ (buffer.back(), 0);
        nodes.push_back (node);
    }
    SetupDiDestroyDeviceInfoList (set);
    return nodes;
}

bool nodePresent (DEVINST node)
{
    ULONG status = 0;
    ULONG problem = 0;
    return CM_Get_DevNode_Status (&status, &problem, node, 0) == CR_SUCCESS;
}

HANDLE openInterface (const std::string& path, DWORD access, DWORD flags = FILE_FLAG_OVERLAPPED,
                      DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE)
{
    return CreateFileA (path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

std::string controllerPath (int port)
{
    return bench::interfacePath (port, bench::controllerVendorId(), 0x000E);
}

// One overlapped read in flight on its own event.
struct Read
{
    explicit Read (HANDLE file) : event (CreateEventA (nullptr, FALSE, FALSE, nullptr))
    {
        overlapped.hEvent = event;
        buffer.assign (65, 0xEE);
        started = ReadFile (file, buffer.data(), DWORD (buffer.size()), nullptr, &overlapped);
        error = GetLastError();
    }
    ~Read() { CloseHandle (event); }
    bool signalled (DWORD ms = kGuardMs) { return WaitForSingleObject (event, ms) == WAIT_OBJECT_0; }

    HANDLE event;
    OVERLAPPED overlapped {};
    std::vector<unsigned char> buffer;
    BOOL started;
    DWORD error;
};

bench::Report numbered (unsigned char value)
{
    bench::Report report (65, 0);
    report[1] = value;
    return report;
}

class UsbDevices : public ::testing::Test
{
protected:
    void SetUp() override { bench::reset(); }
    void TearDown() override { bench::reset(); }
};
} // namespace

TEST_F (UsbDevices, InterfacesAreListedInOrderWithPathsByPort)
{
    EXPECT_TRUE (listedInterfaces().empty());
    ASSERT_TRUE (bench::plugController (3));
    ASSERT_TRUE (bench::plugController (1));
    const auto paths = listedInterfaces();
    ASSERT_EQ (paths, std::vector<std::string> ({ controllerPath (3), controllerPath (1) }));
    char mark[32];
    std::snprintf (mark, sizeof mark, "vid_%04x&pid_000e", unsigned (bench::controllerVendorId()));
    EXPECT_NE (paths[0].find (mark), std::string::npos) << paths[0];
    EXPECT_EQ (paths[0].rfind ("\\\\?\\hid#", 0), 0u) << paths[0];
    EXPECT_NE (paths[0], paths[1]);

    ASSERT_TRUE (bench::unplug (3));
    EXPECT_EQ (listedInterfaces(), std::vector<std::string> ({ controllerPath (1) }));
    EXPECT_EQ (listedInterfaces (DIGCF_DEVICEINTERFACE).size(), 2u) << "without DIGCF_PRESENT the absent one too";
    ASSERT_TRUE (bench::plugController (3, 250));
    EXPECT_EQ (listedInterfaces(), paths) << "the same port gives the same path";
    EXPECT_FALSE (bench::plugController (3)) << "the port is taken";
}

TEST_F (UsbDevices, NodesCarryHardwareIdsAndStayListedWhenAbsent)
{
    ASSERT_TRUE (bench::plugController (1, 102));
    char full[64];
    std::snprintf (full, sizeof full, "USB\\VID_%04X&PID_000E&REV_0102", unsigned (bench::controllerVendorId()));
    const std::string shortId = std::string (full).substr (0, std::strlen (full) - 9);
    auto nodes = listedNodes();
    ASSERT_EQ (nodes.size(), 3u);
    EXPECT_EQ (nodes[0].hardwareIds, std::vector<std::string> ({ full, shortId }));
    EXPECT_EQ (nodes[1].hardwareIds, std::vector<std::string> ({ std::string (full) + "&MI_00", shortId + "&MI_00" }));
    EXPECT_EQ (nodes[2].hardwareIds[0].rfind ("HID\\", 0), 0u);
    for (const auto& node : nodes)
        EXPECT_TRUE (nodePresent (node.devInst));

    ASSERT_TRUE (bench::unplug (1));
    bench::addAbsentNode ({ "USB\\VID_0000&PID_0001&REV_0001" });
    const auto later = listedNodes();
    ASSERT_EQ (later.size(), 4u);
    for (const auto& node : later)
        EXPECT_FALSE (nodePresent (node.devInst));

    ASSERT_TRUE (bench::plugController (1, 103));
    nodes = listedNodes();
    EXPECT_EQ (nodes[0].devInst, later[0].devInst) << "the same port keeps its nodes";
    EXPECT_EQ (nodes[0].hardwareIds[0].substr (nodes[0].hardwareIds[0].size() - 4), "0103");
    EXPECT_TRUE (nodePresent (nodes[0].devInst));
}

TEST_F (UsbDevices, TheClassDriverDescribesTheController)
{
    ASSERT_TRUE (bench::plugController (1, 102));
    HANDLE file = openInterface (controllerPath (1), 0, 0);
    ASSERT_NE (file, INVALID_HANDLE_VALUE);
    HIDD_ATTRIBUTES attributes {};
    ASSERT_TRUE (HidD_GetAttributes (file, &attributes));
    EXPECT_EQ (attributes.VendorID, bench::controllerVendorId());
    EXPECT_EQ (attributes.ProductID, 0x000E);
    EXPECT_EQ (attributes.VersionNumber, 0x0102);

    PHIDP_PREPARSED_DATA data = nullptr;
    ASSERT_TRUE (HidD_GetPreparsedData (file, &data));
    HIDP_CAPS caps {};
    ASSERT_EQ (HidP_GetCaps (data, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ (caps.InputReportByteLength, 65);
    EXPECT_EQ (caps.OutputReportByteLength, 65);
    ASSERT_EQ (caps.NumberInputValueCaps, 1);
    HIDP_VALUE_CAPS values[2] {};
    USHORT length = 2;
    ASSERT_EQ (HidP_GetValueCaps (HidP_Input, values, &length, data), HIDP_STATUS_SUCCESS);
    ASSERT_EQ (length, 1);
    EXPECT_EQ (values[0].BitSize, 8);
    EXPECT_EQ (values[0].ReportCount, 64);
    EXPECT_EQ (values[0].ReportID, 0);
    EXPECT_TRUE (HidD_FreePreparsedData (data));
    CloseHandle (file);

    auto broken = bench::controllerProfile();
    broken.refusesPreparsedData = true;
    ASSERT_TRUE (bench::plug (2, broken));
    file = openInterface (controllerPath (2), 0, 0);
    ASSERT_NE (file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE (HidD_GetPreparsedData (file, &data));
    CloseHandle (file);
}

TEST_F (UsbDevices, AnOverlappedReadCompletesWhenAReportArrives)
{
    ASSERT_TRUE (bench::plugController (1));
    HANDLE file = openInterface (controllerPath (1), GENERIC_READ);
    ASSERT_NE (file, INVALID_HANDLE_VALUE);
    Read read (file);
    ASSERT_FALSE (read.started);
    ASSERT_EQ (read.error, DWORD (ERROR_IO_PENDING));
    EXPECT_FALSE (read.signalled (0));

    ASSERT_TRUE (bench::sendInputReport (1, { 0, 0x11, 0x22 }));
    ASSERT_TRUE (read.signalled());
    EXPECT_EQ (read.overlapped.Internal, 0u);
    EXPECT_EQ (read.overlapped.InternalHigh, 65u);
    bench::Report expected (65, 0);
    expected[1] = 0x11;
    expected[2] = 0x22;
    EXPECT_EQ (read.buffer, expected) << "shorter reports are padded to the input report's length";

    unsigned char tooSmall[64];
    OVERLAPPED overlapped {};
    EXPECT_FALSE (ReadFile (file, tooSmall, sizeof tooSmall, nullptr, &overlapped));
    EXPECT_EQ (GetLastError(), DWORD (ERROR_INVALID_USER_BUFFER));
    CloseHandle (file);
}

TEST_F (UsbDevices, EachReadHandleQueuesTheLatest32Reports)
{
    ASSERT_TRUE (bench::plugController (1));
    HANDLE file = openInterface (controllerPath (1), GENERIC_READ);
    for (unsigned char i = 0; i < 40; ++i)
        ASSERT_TRUE (bench::sendInputReport (1, numbered (i)));
    for (unsigned char i = 8; i < 40; ++i)
    {
        Read read (file);
        ASSERT_TRUE (read.started) << int (i);
        EXPECT_TRUE (read.signalled (0)) << "a read that completes at once signals its event too";
        EXPECT_EQ (read.buffer[1], i);
    }
    Read last (file);
    EXPECT_FALSE (last.started);
    EXPECT_TRUE (CancelIo (file));
    CloseHandle (file);
}

TEST_F (UsbDevices, UnpluggingFailsPendingReadsAndEverythingAfter)
{
    ASSERT_TRUE (bench::plugController (1));
    HANDLE file = openInterface (controllerPath (1), GENERIC_READ | GENERIC_WRITE);
    Read read (file);
    ASSERT_EQ (read.error, DWORD (ERROR_IO_PENDING));
    ASSERT_TRUE (bench::unplug (1));
    ASSERT_TRUE (read.signalled());
    EXPECT_NE (read.overlapped.Internal, 0u);
    EXPECT_EQ (read.buffer, std::vector<unsigned char> (65, 0xEE)) << "nothing was read";

    Read again (file);
    EXPECT_FALSE (again.started);
    EXPECT_EQ (again.error, DWORD (ERROR_DEVICE_NOT_CONNECTED));
    const bench::Report report (65, 0);
    DWORD written = 0;
    EXPECT_FALSE (WriteFile (file, report.data(), 65, &written, nullptr));
    EXPECT_EQ (GetLastError(), DWORD (ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ (openInterface (controllerPath (1), 0, 0), INVALID_HANDLE_VALUE);
    HIDD_ATTRIBUTES attributes {};
    attributes.VendorID = 0x1234;
    EXPECT_FALSE (HidD_GetAttributes (file, &attributes));
    EXPECT_EQ (GetLastError(), DWORD (ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ (attributes.VendorID, 0x1234) << "a failed query leaves the caller's record alone";
    PHIDP_PREPARSED_DATA data = nullptr;
    EXPECT_FALSE (HidD_GetPreparsedData (file, &data));
    EXPECT_EQ (GetLastError(), DWORD (ERROR_DEVICE_NOT_CONNECTED));
    CloseHandle (file);

    ASSERT_TRUE (bench::plugController (1));
    EXPECT_FALSE (bench::sendInputReport (2, report)) << "nothing on port 2";
}

TEST_F (UsbDevices, WritesTakeWholeReportsAndTheAnswerReachesEveryReader)
{
    ASSERT_TRUE (bench::plugController (1));
    HANDLE first = openInterface (controllerPath (1), GENERIC_READ);
    HANDLE second = openInterface (controllerPath (1), GENERIC_READ, 0);
    HANDLE writer = openInterface (controllerPath (1), GENERIC_WRITE, 0);
    ASSERT_NE (writer, INVALID_HANDLE_VALUE);
    Read pending (first);

    bench::Report report (65, 0);
    report[1] = 0xF2;
    DWORD written = 0;
    EXPECT_FALSE (WriteFile (writer, report.data(), 64, &written, nullptr));
    EXPECT_EQ (GetLastError(), DWORD (ERROR_INVALID_USER_BUFFER));
    ASSERT_TRUE (WriteFile (writer, report.data(), 65, &written, nullptr));
    EXPECT_EQ (written, 65u);
    EXPECT_EQ (bench::receivedReports (1), std::vector<bench::Report> ({ report }));

    ASSERT_TRUE (pending.signalled());
    EXPECT_EQ (pending.buffer, bench::defaultAnswer());
    unsigned char buffer[65] {};
    DWORD read = 0;
    ASSERT_TRUE (ReadFile (second, buffer, sizeof buffer, &read, nullptr)) << "queued for the second handle";
    EXPECT_EQ (buffer[1], 0xF8);
    EXPECT_FALSE (ReadFile (writer, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ (GetLastError(), DWORD (ERROR_ACCESS_DENIED));
    for (HANDLE file : { first, second, writer })
        CloseHandle (file);
    EXPECT_EQ (bench::openHandles (1), 0u);
}

TEST_F (UsbDevices, AModelCanAnswerLaterAndHearsTheUnplug)
{
    struct LateModel final : bench::DeviceModel
    {
        void onOutputReport (const unsigned char* report, size_t length, bench::InputSink& sink) override
        {
            seen = length > 1 ? report[1] : 0;
            sink.deliverAfter (std::chrono::milliseconds (5), numbered (static_cast<unsigned char> (seen + 1)));
        }
        void onUnplugged() override { unplugged = true; }
        std::atomic<int> seen { 0 };
        std::atomic<bool> unplugged { false };
    };
    auto model = std::make_shared<LateModel>();
    ASSERT_TRUE (bench::plugController (1, 102, model));
    HANDLE reader = openInterface (controllerPath (1), GENERIC_READ);
    HANDLE writer = openInterface (controllerPath (1), GENERIC_WRITE, 0);
    Read read (reader);
    const auto report = numbered (0x40);
    DWORD written = 0;
    ASSERT_TRUE (WriteFile (writer, report.data(), 65, &written, nullptr));
    EXPECT_EQ (model->seen.load(), 0x40);
    ASSERT_TRUE (read.signalled());
    EXPECT_EQ (read.buffer[1], 0x41);
    ASSERT_TRUE (bench::unplug (1));
    EXPECT_TRUE (model->unplugged.load());
    CloseHandle (reader);
    CloseHandle (writer);
}

TEST_F (UsbDevices, SharingFollowsTheOpenModes)
{
    ASSERT_TRUE (bench::plugController (1));
    const auto path = controllerPath (1);
    HANDLE exclusive = openInterface (path, GENERIC_READ | GENERIC_WRITE, 0, 0);
    ASSERT_NE (exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ (openInterface (path, GENERIC_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ (GetLastError(), DWORD (ERROR_SHARING_VIOLATION));
    HANDLE query = openInterface (path, 0, 0);
    EXPECT_NE (query, INVALID_HANDLE_VALUE) << "opening for queries needs no sharing";
    CloseHandle (query);
    CloseHandle (exclusive);
    HANDLE shared = openInterface (path, GENERIC_READ);
    EXPECT_NE (shared, INVALID_HANDLE_VALUE);
    EXPECT_EQ (openInterface (path, GENERIC_READ, 0, 0), INVALID_HANDLE_VALUE) << "exclusive after a shared open";
    CloseHandle (shared);
    EXPECT_EQ (CreateFileA (path.c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F (UsbDevices, CancellingCompletesTheReadAndClosingAPendingReadIsCounted)
{
    ASSERT_TRUE (bench::plugController (1));
    HANDLE file = openInterface (controllerPath (1), GENERIC_READ);
    {
        Read read (file);
        ASSERT_TRUE (CancelIo (file));
        ASSERT_TRUE (read.signalled());
        EXPECT_NE (read.overlapped.Internal, 0u);
    }
    CloseHandle (file);
    EXPECT_EQ (bench::abandonedReads(), 0u);

    file = openInterface (controllerPath (1), GENERIC_READ);
    Read forgotten (file);
    CloseHandle (file);
    EXPECT_EQ (bench::abandonedReads(), 1u);
}

namespace
{
struct Outcome
{
    BOOL ok;
    DWORD bytes;
    DWORD error;
};

Outcome outcomeOf (HANDLE file, Read& read, BOOL wait = FALSE)
{
    Outcome outcome { FALSE, 12345, ERROR_SUCCESS };
    SetLastError (ERROR_SUCCESS);
    outcome.ok = GetOverlappedResult (file, &read.overlapped, &outcome.bytes, wait);
    outcome.error = GetLastError();
    return outcome;
}
} // namespace

TEST_F (UsbDevices, GetOverlappedResultTellsHowEachReadEnded)
{
    ASSERT_TRUE (bench::plugController (1));
    HANDLE file = openInterface (controllerPath (1), GENERIC_READ);
    {
        Read read (file);
        ASSERT_EQ (read.error, DWORD (ERROR_IO_PENDING));
        const auto pending = outcomeOf (file, read);
        EXPECT_FALSE (pending.ok);
        EXPECT_EQ (pending.error, DWORD (ERROR_IO_INCOMPLETE));
        ASSERT_TRUE (bench::sendInputReport (1, numbered (0x21)));
        ASSERT_TRUE (read.signalled()) << "asking did not take the event's signal";
        const auto completed = outcomeOf (file, read);
        EXPECT_TRUE (completed.ok);
        EXPECT_EQ (completed.bytes, 65u);
    }
    {
        ASSERT_TRUE (bench::sendInputReport (1, numbered (0x22)));
        Read atOnce (file);
        ASSERT_TRUE (atOnce.started);
        const auto completed = outcomeOf (file, atOnce);
        EXPECT_TRUE (completed.ok);
        EXPECT_EQ (completed.bytes, 65u);
    }
    {
        Read cancelled (file);
        ASSERT_TRUE (CancelIo (file));
        ASSERT_TRUE (cancelled.signalled());
        const auto aborted = outcomeOf (file, cancelled);
        EXPECT_FALSE (aborted.ok);
        EXPECT_EQ (aborted.error, DWORD (ERROR_OPERATION_ABORTED));
        EXPECT_EQ (aborted.bytes, 0u);
    }
    {
        Read done (file);
        ASSERT_TRUE (bench::sendInputReport (1, numbered (0x23)));
        const auto completed = outcomeOf (file, done, TRUE);
        EXPECT_TRUE (completed.ok);
        EXPECT_EQ (completed.bytes, 65u);
        EXPECT_TRUE (done.signalled (0)) << "a finished read is not waited for, its signal stays";
    }
    {
        Read failed (file);
        ASSERT_TRUE (bench::unplug (1));
        ASSERT_TRUE (failed.signalled());
        const auto gone = outcomeOf (file, failed);
        EXPECT_FALSE (gone.ok);
        EXPECT_EQ (gone.error, DWORD (ERROR_DEVICE_NOT_CONNECTED));
        EXPECT_EQ (gone.bytes, 0u);
    }
    OVERLAPPED unused {};
    DWORD bytes = 0;
    EXPECT_FALSE (GetOverlappedResult (INVALID_HANDLE_VALUE, &unused, &bytes, FALSE));
    EXPECT_EQ (GetLastError(), DWORD (ERROR_INVALID_HANDLE));
    CloseHandle (file);
}

namespace
{
struct Broadcast
{
    WPARAM event;
    std::string interfaceClass; // "usb", "hid", "other" or "" without a header
    std::string name;
};
std::vector<Broadcast> broadcastsSeen;

void recordBroadcasts (UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE)
    {
        Broadcast seen { wParam, "", "" };
        if (lParam != 0)
        {
            const auto* header = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*> (lParam);
            EXPECT_EQ (header->dbcc_devicetype, DWORD (DBT_DEVTYP_DEVICEINTERFACE));
            EXPECT_GE (header->dbcc_size, sizeof (DEV_BROADCAST_DEVICEINTERFACE_A));
            seen.interfaceClass = header->dbcc_classguid == GUID_DEVINTERFACE_USB_DEVICE ? "usb"
                                  : header->dbcc_classguid == hidGuid()                  ? "hid"
                                                                                         : "other";
            seen.name = header->dbcc_name;
        }
        broadcastsSeen.push_back (seen);
    }
}
} // namespace

TEST_F (UsbDevices, BroadcastsReachWindowsRegisteredForTheirClass)
{
    ClientWindow recorder ("BroadcastRecorder", recordBroadcasts);
    ASSERT_TRUE (recorder.classRegistered());
    HWND window = recorder.handle();
    DEV_BROADCAST_DEVICEINTERFACE_A filter {};
    filter.dbcc_size = sizeof (filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    HDEVNOTIFY registration = RegisterDeviceNotificationA (window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE (registration, nullptr);

    broadcastsSeen.clear();
    ASSERT_TRUE (bench::plugController (1));
    drainMessages();
    ASSERT_EQ (broadcastsSeen.size(), 3u);
    EXPECT_EQ (broadcastsSeen[0].event, WPARAM (DBT_DEVNODES_CHANGED));
    EXPECT_EQ (broadcastsSeen[0].interfaceClass, "");
    EXPECT_EQ (broadcastsSeen[1].event, WPARAM (DBT_DEVICEARRIVAL));
    EXPECT_EQ (broadcastsSeen[1].interfaceClass, "usb") << "the HID class arrival goes only to its own registrations";
    EXPECT_EQ (broadcastsSeen[1].name.rfind ("\\\\?\\usb#", 0), 0u) << broadcastsSeen[1].name;
    EXPECT_EQ (broadcastsSeen[2].event, WPARAM (DBT_DEVNODES_CHANGED));

    broadcastsSeen.clear();
    ASSERT_TRUE (bench::unplug (1));
    drainMessages();
    ASSERT_EQ (broadcastsSeen.size(), 3u);
    EXPECT_EQ (broadcastsSeen[0].event, WPARAM (DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ (broadcastsSeen[0].interfaceClass, "usb");

    EXPECT_TRUE (UnregisterDeviceNotification (registration));
    EXPECT_FALSE (UnregisterDeviceNotification (registration));
    broadcastsSeen.clear();
    ASSERT_TRUE (bench::plugController (1));
    drainMessages();
    ASSERT_EQ (broadcastsSeen.size(), 2u) << "node changes still reach every window";
    EXPECT_EQ (broadcastsSeen[0].event, WPARAM (DBT_DEVNODES_CHANGED));

    filter.dbcc_classguid = hidGuid();
    registration = RegisterDeviceNotificationA (window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    broadcastsSeen.clear();
    ASSERT_TRUE (bench::unplug (1));
    drainMessages();
    ASSERT_GE (broadcastsSeen.size(), 1u);
    EXPECT_EQ (broadcastsSeen[0].interfaceClass, "hid");
    EXPECT_EQ (broadcastsSeen[0].name, controllerPath (1));
    UnregisterDeviceNotification (registration);
}

namespace
{
// What a caller could see of the controller's HID interface at one moment.
struct HidInterfaceState
{
    size_t listed;
    bool opens;
};

HidInterfaceState hidInterfaceNow()
{
    HANDLE file = openInterface (controllerPath (1), 0, 0);
    const bool opens = file != INVALID_HANDLE_VALUE;
    if (opens)
        CloseHandle (file);
    return { listedInterfaces().size(), opens };
}

// Runs as each message is queued for this thread, while the plug is still
// broadcasting.
std::vector<HidInterfaceState> statesAtBroadcast;
void noteHidInterfaceState (void*)
{
    statesAtBroadcast.push_back (hidInterfaceNow());
}
} // namespace

TEST_F (UsbDevices, TheUsbDeviceArrivesBeforeItsHidInterface)
{
    ClientWindow recorder ("ArrivalOrderRecorder", recordBroadcasts);
    ASSERT_TRUE (recorder.classRegistered());
    ASSERT_TRUE (recorder.hearDeviceInterfaces (nullptr));

    broadcastsSeen.clear();
    statesAtBroadcast.clear();
    StandinSetWakeHook (noteHidInterfaceState, nullptr);
    ASSERT_TRUE (bench::plugController (1));
    StandinSetWakeHook (nullptr, nullptr);
    drainMessages();

    struct Expected
    {
        WPARAM event;
        const char* interfaceClass;
        size_t listed;
        bool opens;
    };
    const Expected expected[] = {
        { DBT_DEVNODES_CHANGED, "", 0, false },
        { DBT_DEVICEARRIVAL, "usb", 0, false },
        { DBT_DEVNODES_CHANGED, "", 1, true },
        { DBT_DEVICEARRIVAL, "hid", 1, true },
    };
    ASSERT_EQ (broadcastsSeen.size(), std::size (expected));
    ASSERT_EQ (statesAtBroadcast.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (broadcastsSeen[i].event, expected[i].event) << i;
        EXPECT_EQ (broadcastsSeen[i].interfaceClass, expected[i].interfaceClass) << i;
        EXPECT_EQ (statesAtBroadcast[i].listed, expected[i].listed) << i;
        EXPECT_EQ (statesAtBroadcast[i].opens, expected[i].opens) << i;
    }
    EXPECT_EQ (broadcastsSeen[3].name, controllerPath (1));
}

namespace
{
const DEV_BROADCAST_DEVICEINTERFACE_A* keptHeader = nullptr;
GUID keptHeaderClass {}; // read during the call
std::vector<UINT> handledInOrder;

void keepTheHeader (UINT message, WPARAM wParam, LPARAM lParam)
{
    handledInOrder.push_back (message);
    if (message == WM_DEVICECHANGE && wParam == DBT_DEVICEARRIVAL && lParam != 0)
    {
        keptHeader = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*> (lParam);
        keptHeaderClass = keptHeader->dbcc_classguid;
        EXPECT_EQ (keptHeader->dbcc_devicetype, DWORD (DBT_DEVTYP_DEVICEINTERFACE)) << "readable during the call";
    }
}

// A window that hears every device interface's broadcasts and keeps their headers.
class HeaderKeeper
{
public:
    HeaderKeeper() { client.hearDeviceInterfaces (nullptr); }
    ClientWindow client { "HeaderKeeper", keepTheHeader };
    const HWND window = client.handle();
};
} // namespace

TEST_F (UsbDevices, DeviceBroadcastsAreSentAheadOfPostedMessages)
{
    HeaderKeeper keeper;
    handledInOrder.clear();
    ASSERT_TRUE (PostMessageA (keeper.window, WM_USER, 0, 0));
    ASSERT_TRUE (bench::plugController (1));
    EXPECT_TRUE (handledInOrder.empty()) << "nothing runs before the window's thread retrieves messages";
    drainMessages();
    // Node changes, the USB device's arrival, node changes, the HID interface's; then the posted one.
    const std::vector<UINT> expected { WM_DEVICECHANGE, WM_DEVICECHANGE, WM_DEVICECHANGE, WM_DEVICECHANGE, WM_USER };
    EXPECT_EQ (handledInOrder, expected) << "the posted message comes after the sent ones";
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F (UsbDevices, ABroadcastHeaderKeptPastTheCallCannotBeRead)
{
    HeaderKeeper keeper;
    keptHeader = nullptr;
    ASSERT_TRUE (bench::plugController (1));
    drainMessages();
    // The last broadcast of a plug, the HID interface's arrival: nothing
    // taken after it that could have ended its header's life.
    ASSERT_NE (keptHeader, nullptr);
    ASSERT_EQ (keptHeaderClass, hidGuid());
    EXPECT_DEATH ({ [[maybe_unused]] volatile DWORD kind = keptHeader->dbcc_devicetype; }, "use-after-free");
}
#endif
