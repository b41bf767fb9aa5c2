// The controller's side of the firmware update protocol, as a device model
// for the simulated PC: it takes the announce, the sections and the finish
// polls, checks what it received against the announced section table and
// each section's CRC, answers with percentages that rise to 100, and after a
// complete update "installs" the firmware: its revision becomes the announced
// version, which the next plugging of the model shows in its hardware ID.
//
// It can be told to misbehave at any exchange, also to leave the machine
// there and come back on the same port or another, still the same controller
// in the same update; it keeps a log of every report in both directions (or
// only hands each record to a listener, see setKeepsLog) and the image it
// received of each section. It can sit on a simulated full-speed bus.
//
// Every function may be called from any thread.
#pragma once

#include "bench/FrameBus.h"
#include "bench/Usb.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench
{
// What an output report is, as the controller sees it. Which of the
// program's commands each one stands for is said beside its command byte, in
// the model's reading of the wire (platform/bench/src/ControllerWire.h).
enum class ExchangeKind
{
    Announce,     // the update's version, size and section table
    SectionStart, // a section's data follows
    Chunk,        // data of the section being sent
    FinishPoll,   // asks how far installing has come
    Unknown       // any other command
};

BENCH_API const char* exchangeKindName (ExchangeKind kind);

// Picks exchanges out of a run, either by number (0 is the first output
// report the model receives) or by kind, section and index. Fields left at
// kAny match everything.
struct BENCH_API ExchangePoint
{
    static constexpr int kAny = -1;
    static constexpr int kLastChunk = -2;

    int number = kAny;
    std::optional<ExchangeKind> kind;
    int section = kAny; // 1 to 3, for SectionStart and Chunk
    int index = kAny;   // Chunk: chunk j of the section from 0, or kLastChunk; FinishPoll: poll n from 0

    static ExchangePoint exchange (int number);
    static ExchangePoint announce();
    static ExchangePoint sectionStart (int section);
    static ExchangePoint chunk (int section, int index);
    static ExchangePoint lastChunk (int section);
    static ExchangePoint finishPoll (int poll);
    static ExchangePoint anyOf (ExchangeKind kind);
};

enum class FaultKind
{
    NoAnswer,    // the report is taken, nothing comes back
    WrongCode,   // answered with Fault::code, and the value the right answer would carry
    PassOver,    // a section start answered 0xFA: the controller leaves the section out
    SectionEndB, // AnsSectionEndB in place of AnsSectionEndA; not a failure
    Unplug,      // no answer: the controller leaves the machine instead
    Replug,          // as Unplug, then it is plugged into the same port again (the same interface path)
    ReplugElsewhere, // as Unplug, then it is plugged into another port (a new interface path)
    // From this report on the controller reads nothing from its OUT endpoint,
    // as one whose firmware crashed: the report is not taken, the host's
    // write does not complete (DeviceModel::takesReport), and nothing more
    // reaches the protocol. Unplugging (its power going) or clearFaults
    // ends it for the reports written after.
    StopsTakingReports
};

// Answer codes of the controller's own choosing.
inline constexpr uint8_t kAnsRefused = 0xFD;  // a report it cannot take: wrong CRC, length or order
inline constexpr uint8_t kAnsPassOver = 0xFA; // a section it leaves out

// Long enough for the host to see the controller leave, short enough to land
// while a host that waits for an answer (for a second, say) still waits.
inline constexpr std::chrono::milliseconds kDefaultReplugDelay { 100 };
inline constexpr int kNextFreePort = -1;

struct Fault
{
    FaultKind kind = FaultKind::NoAnswer;
    uint8_t code = kAnsRefused; // for WrongCode
    // Replug, ReplugElsewhere: from leaving the machine to being plugged in
    // again. 0: back to back, before the host can handle the leaving; it then
    // finds the controller present, with its open handles dead.
    std::chrono::milliseconds replugAfter = kDefaultReplugDelay;
    int replugPort = kNextFreePort; // ReplugElsewhere: where; kNextFreePort: the first free port above its own

    static Fault replug (std::chrono::milliseconds after = kDefaultReplugDelay)
    {
        return { FaultKind::Replug, kAnsRefused, after, kNextFreePort };
    }
    static Fault replugElsewhere (std::chrono::milliseconds after = kDefaultReplugDelay, int port = kNextFreePort)
    {
        return { FaultKind::ReplugElsewhere, kAnsRefused, after, port };
    }
};

// One line of the exchange log.
struct ExchangeRecord
{
    enum Direction
    {
        ToController,   // an output report, report ID first
        FromController, // an input report, report ID first
        Event           // something that is no report: a fault, unplugging, installing
    };

    // Since the model was made. On the full-speed bus an answer's is when it
    // reaches the host, a whole number of frames since the model was made.
    std::chrono::microseconds at {};
    Direction direction = Event;
    int exchange = -1; // number of the output report this belongs to, -1 for none
    Report bytes;
    std::string note;
};

// The section table of the last CmdUpdateStart.
struct AnnouncedUpdate
{
    struct Entry
    {
        int id = 0;
        bool flagged = false;
        int length = 0;
        uint16_t crc = 0;
    };

    int version = 0;
    int totalSize = 0;
    std::array<Entry, 3> sections {};
};

class ControllerModel;

namespace detail
{
class DeviceHost;
class FaultPlan;
class ProtocolSession;
class ExchangeLog;
class Departures;
} // namespace detail

// Plugs the model in as a controller on the port, with the revision it now
// has: after an installed update, plugging it in again shows the new version.
// The DeviceProfile gives the rest of the device (report lengths, value capabilities).
// False when the port is taken.
BENCH_API bool plugControllerModel (int port, std::shared_ptr<ControllerModel> model,
                                    DeviceProfile profile = controllerProfile());

class BENCH_API ControllerModel final : public DeviceModel, public std::enable_shared_from_this<ControllerModel>
{
public:
    explicit ControllerModel (int revision = 102);
    ~ControllerModel() override;

    // DeviceModel
    bool takesReport (const unsigned char* report, size_t length) override;
    // Knows it only of a StopsTakingReports fault given by exchange number alone.
    bool takesNextReport() override;
    void onOutputReport (const unsigned char* report, size_t length, InputSink& sink) override;
    void onUnplugged() override;

    // Settings; they take effect from the next report on.
    void setLatency (std::chrono::milliseconds latency); // 0: answers at once
    // On a USB full-speed bus (docs/bench.md): reports leave and answers
    // arrive on 1 ms frame boundaries, one per direction per frame, and the
    // latency is the controller's processing time. Off: every answer leaves
    // when it is made, after the latency.
    void setFullSpeedBus (bool onBus);
    void setBusyPolls (int polls);                       // AnsBusy to that many polls before AnsDone; < 0: forever
    // What it answers to the last finish poll when the update is not whole
    // (a section missing or broken, a fault on the way): its refusal code
    // (the default), or AnsDone all the same, without installing anything.
    void setRefusesIncompleteUpdate (bool refuses);
    void setFault (const ExchangePoint& where, Fault fault); // the first matching fault applies
    void clearFaults();

    // What it is and what it saw.
    int revision() const;
    bool isPlugged() const;
    int port() const;
    int exchangeCount() const;
    std::optional<AnnouncedUpdate> announced() const;
    std::vector<unsigned char> sectionImage (int section) const; // 1 to 3: the data bytes received in the last update
    bool sectionComplete (int section) const; // received in full with the right CRC
    bool installed() const;                   // the last update was complete and is installed
    int installCount() const;
    // Waits until every unplugging and plugging again that its faults began
    // has happened; false when the limit passed first. A test that resets
    // the machine waits for this, so that no re-plug lands on the next one.
    bool waitUntilSettled (std::chrono::milliseconds limit) const;
    std::vector<ExchangeRecord> log() const;
    // Whether log() keeps every record (the default). Off, a record is only
    // handed to the record listener and then dropped, so that a long run
    // holds no log; violations() still has every violation.
    void setKeepsLog (bool keeps);
    // What its bus carried since it was put on the bus; all zero off the bus.
    FrameBusCounts busCounts() const;
    // Now, on the clock of the log's records (since the model was made).
    std::chrono::microseconds sinceMade() const;
    // Every report so far that broke the protocol as the controller
    // understands it (wrong padding, order, lengths, reserved bytes, CRC).
    std::vector<std::string> violations() const;

    // The log as text, one record a line: time in seconds, ">" to the
    // controller, "<" from it, "*" an event, exchange number, hex bytes, note
    // (each line as logLine writes it).
    std::string logText() const;

    // Hears every record of the log once it is complete, in the log's order,
    // outside the model's lock, so that it may ask the model about itself.
    // Calls never overlap. Records made before a listener is set reach it
    // with the next record. It must not change the model's settings.
    using RecordListener = std::function<void (const ExchangeRecord&)>;
    void setRecordListener (RecordListener listener);

private:
    friend BENCH_API bool plugControllerModel (int port, std::shared_ptr<ControllerModel> model, DeviceProfile profile);

    struct Answer;

    Answer takeReport (const unsigned char* report, size_t length, int number, std::string& note);
    bool plugInto (std::shared_ptr<detail::DeviceHost> host, int port, DeviceProfile profile);
    void leaveSoon (Fault fault);
    void comeBack (const Fault& fault, int port);
    void record (ExchangeRecord::Direction direction, int exchange, Report bytes, std::string note);
    void tellListener();
    // Runs one step of a setting or a question under `lock`.
    template <typename Step>
    auto underLock (Step step) const;

    // The model's parts stand behind pointers, so that this header shows
    // none of their workings.
    std::mutex listenerLock; // held while the listener runs; taken before `lock`
    mutable std::mutex lock; // guards everything below but the departures
    int currentRevision;
    int pluggedPort = -1;
    bool plugged = false;
    std::shared_ptr<detail::DeviceHost> host; // what it was last plugged into
    std::chrono::milliseconds answerLatency { 0 };
    int busyPolls = 2;
    bool refusesIncomplete = true;
    int exchanges = 0;
    int installs = 0;
    bool stalled = false; // a StopsTakingReports fault struck: no report is taken
    const std::unique_ptr<detail::FaultPlan> faults;
    const std::unique_ptr<detail::ProtocolSession> session;
    const std::unique_ptr<detail::ExchangeLog> exchangeLog;
    std::unique_ptr<FrameBus> bus; // none: off the bus
    // Last, so that it goes first: its threads end before the rest does.
    const std::unique_ptr<detail::Departures> departures;
};

// One record as a line of logText, without the line end.
BENCH_API std::string logLine (const ExchangeRecord& record);

// Bytes as upper-case hexadecimal pairs separated by blanks.
BENCH_API std::string hexBytes (const std::vector<unsigned char>& bytes);
} // namespace bench
