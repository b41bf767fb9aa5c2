// hidbridge: the HID communication library's exported interface.
// Fourteen functions with C linkage and undecorated names.
//
// The library lists the controllers among the system's HID interfaces in
// its device table, where each has a HID number (0 to kHidNumbers - 1);
// between HID_Start and HID_Stop a reader thread per controller takes its
// input reports, and the library posts the caller a message for each report
// and for each controller that arrives or leaves (HID_SetCallback).
//
// Threads: any thread may call any export, except that HID_Initialize and
// HID_Finalize belong to one thread that runs a message loop. Exports that
// refresh the table (they say so) are serialised with each other, with
// HID_Start, HID_Stop and the lifecycle calls, and may wait for the reader
// of a controller that left to end: about a second at worst.
//
// Refreshing lists the system's controllers again. While the readers run, a
// controller keeps its HID number for as long as it stays, and a newcomer
// takes the lowest number free; otherwise the numbers follow the system's
// order afresh at each refresh. Controllers beyond kHidNumbers get none.
//
// No export throws, logs or shows anything: failure is the return value,
// and an output the call could not fill is left zero or empty, as each says.
#pragma once

#include "win32.h"

#include <cstddef>

#if defined(_WIN32)
#  if defined(HIDBRIDGE_BUILDING)
#    define HIDBRIDGE_API extern "C" __declspec(dllexport)
#  else
#    define HIDBRIDGE_API extern "C" __declspec(dllimport)
#  endif
#else
#  define HIDBRIDGE_API extern "C" __attribute__((visibility("default")))
#endif

// The sizes and values of the interface.
namespace hidbridge
{
// HID numbers, and the room HID_EnumHIDno needs: this many ints.
inline constexpr int kHidNumbers = 128;

// Device types as HID_GetDeviceType gives them.
inline constexpr int kTypeNone = -1;
inline constexpr int kTypeController = 16;

// The room HID_Input needs: it copies up to this many bytes, whatever the
// caller's buffer. Of them, the first kDeliveredBytes come from the report.
inline constexpr size_t kReportBufferBytes = 256;
inline constexpr size_t kDeliveredBytes = 54;

// The room HID_GetDriverVersion needs: 255 characters and a terminator.
inline constexpr size_t kVersionTextBytes = 256;
} // namespace hidbridge

// --- Lifecycle and notifications ---

// Takes the machine-wide instance (one initialised library per machine,
// across processes) and makes, on the calling thread, the hidden window on
// which the system's device-change broadcasts arrive: from then on that
// thread's message loop carries the arrival and removal messages. Returns 1,
// and forgets any earlier HID_SetCallback. Returns 0 and changes nothing
// when the instance is taken (by another process, or by this library: a
// second call is refused), when an earlier attempt that failed to take it
// has not been finalised, or when the system's HID module does not load. A
// library that never took the instance posts no arrival or removal
// messages, yet may list, start, read and write.
HIDBRIDGE_API int HID_Initialize (HINSTANCE instance);

// Stops the readers (waiting for each), empties the table, destroys the
// notification window and gives the instance back, so that the next
// HID_Initialize anywhere succeeds. Call it on the thread that called
// HID_Initialize (only that thread can destroy the window); harmless
// without HID_Initialize. The callback stays set: clear it first
// (HID_SetCallback with no window) when its window is going too. Unloading
// the library finalises it as long as no reader has started; once one has,
// the library stays loaded until the process ends (FreeLibrary then leaves
// it and its readers running), and HID_Finalize is what stops them. At
// process end the library leaves its cleanup to the system.
HIDBRIDGE_API void HID_Finalize();

// Where the library posts its messages, each with the HID number as wParam
// and 0 as lParam: inputMessage from a reader thread after each report,
// arrivalMessage and removalMessage from the thread of HID_Initialize as it
// handles a device change. Takes effect with the next message. No window:
// nothing is posted.
// An arrival or removal message of 0 is not posted; an input message of 0
// is posted all the same. Messages are posted, not sent: by the time one is
// handled the table may have moved on.
HIDBRIDGE_API void HID_SetCallback (HWND window, UINT inputMessage, UINT arrivalMessage, UINT removalMessage);

// --- Readers ---

// Refreshes the table, takes the controllers now listed as already known to
// the caller (no arrival is posted for them) and starts a reader for each.
// While running, it starts only the readers that are missing.
HIDBRIDGE_API void HID_Start();

// Asks every reader to end and waits for them (about a second at worst),
// then empties the table. HID_GetDeviceType keeps its last answers until
// the next refresh; HID_Write refuses every number.
HIDBRIDGE_API void HID_Stop();

// --- The device table ---

// Refreshes the table; how many HID numbers have a controller, 0 to
// kHidNumbers. When the system's list cannot be read the running table
// stays as it was, an idle one is empty.
HIDBRIDGE_API int HID_GetDeviceCount();

// Refreshes the table and writes the HID numbers that have a controller into
// hidNumbers in rising order: room for kHidNumbers ints. Returns how many it
// wrote; 0 for a null pointer (the table is refreshed all the same).
HIDBRIDGE_API int HID_EnumHIDno (int* hidNumbers);

// The device type at the HID number as of the last refresh, without
// refreshing and without waiting: kTypeController, or kTypeNone for a free
// number and for any hidNo from kHidNumbers on.
HIDBRIDGE_API int HID_GetDeviceType (unsigned int hidNo);

// --- Reports ---

// Copies the data of the last report that hidNo's reader took, as long as
// the controller's first input value (its value capabilities give the
// length, at most kReportBufferBytes): up to kDeliveredBytes of the report's
// bytes behind the report ID, then zeros; all zeros before any report
// came. *length is set to the
// bytes copied. With no reader at hidNo (not started, out of range, a
// controller with no input value) or a null buffer: *length is 0 and the
// buffer untouched; a null length does nothing. A copy is one whole report,
// never parts of two, and the next report may replace it at any time.
HIDBRIDGE_API void HID_Input (int hidNo, unsigned char* buffer, int* length);

// Sends one output report to the controller at hidNo: report ID 0, the
// count bytes of data, zeros to the controller's output report length.
// Reads exactly count bytes; count may be 0 and at most that length - 1.
// Returns 1 once the system has taken the whole report; 0 for a number
// without a present controller (also after HID_Stop), a null data pointer,
// a count out of range, or a controller that cannot be opened or written.
// Opens the interface for this one write and waits for it, but not for a
// refresh: one thread may write while another lists.
HIDBRIDGE_API int HID_Write (int hidNo, const unsigned char* data, int count);

// --- Versions, drivers and audio devices ---

// The firmware revision of every present device of the type (the four
// digits behind "&REV_" of its USB hardware ID, read as a decimal number:
// 0102 is 102), in the system's device order, into values[0] to at most
// values[count - 1]; the rest of them are 0. Returns 1, also when there is
// none; -1 when the system's device list cannot be read; a type the
// library's device-type table does not name is returned as it is, without a
// search. A null values or a negative count writes nothing. Needs no
// HID_Initialize and does not touch the table.
HIDBRIDGE_API int HID_GetFirmwareVersion (int deviceType, int* values, int count);

// Whether the drivers of an audio device type (1, 2 or 3) are installed,
// on Windows 2000 with the MIDI driver: 1, with text the product version
// they share (for type 3 its ASIO driver's), or empty when their versions
// differ; 0 and an empty text otherwise, and for any other type. text needs
// kVersionTextBytes: the version is cut to fit and always terminated. A
// null text gives 0 and writes nothing.
HIDBRIDGE_API int HID_GetDriverVersion (int deviceType, char* text);

// The HID number of the device of type 1 or 3 behind an ASIO channel, as the
// type's ASIO driver records it; -1 for any other type and whenever a link
// of the chain is missing. Refreshes the table when it gets that far. The
// table lists controllers only, so in the end it finds none: the answer is
// always -1.
HIDBRIDGE_API int HID_GetHIDnoForASIO (int deviceType, unsigned int channel);

// Zeroes the given GUIDs, refreshes the table, and copies the DirectSound
// devices associated with hidNo's entry (a refresh that adds entries
// associates them, on Windows 2000 and later): the first into guid1, the
// second into guid2 only when guid1 is given too. Returns 1 when a
// DirectSound device of an associated one's name turned up again, 0
// otherwise, also for a number without an entry.
HIDBRIDGE_API int HID_GetDirectSoundGUID (unsigned int hidNo, GUID* guid1, GUID* guid2);
