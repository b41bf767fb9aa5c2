// The controller's side of the update protocol: the state machine over the
// four reports, from the announce to the last finish poll. It checks what it
// receives against the announced section table and each section's CRC, and
// says how a report broke the protocol. It has no lock and writes no log: the
// controller model holds it under its lock and logs what it answers.
#pragma once

#include "bench/ControllerModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench::detail
{
// Where an output report falls, read before the controller takes it: what
// faults are matched against and what the log's note names.
struct Exchange
{
    bool readable = false; // the class driver's length and report ID
    ExchangeKind kind = ExchangeKind::Unknown;
    int section = ExchangePoint::kAny; // named by a section start or a chunk
    int index = ExchangePoint::kAny;   // a chunk of the section being sent, or a finish poll, from 0
    bool last = false;                 // the last chunk of its section
};

// The note of an exchange in the log: "chunk 1.2 (last)", "finish poll.0".
std::string describe (const Exchange& exchange);

// What the controller does with one output report.
struct Reply
{
    bool send = false;
    Report report;                       // the input report, report ID first
    std::vector<std::string> violations; // how the report broke the protocol, in the order found

    uint8_t code() const;
    void setCode (uint8_t code);
};

class ProtocolSession
{
public:
    ProtocolSession();
    ~ProtocolSession();

    Exchange locate (const unsigned char* report, size_t length) const;
    // Takes the report `exchange` was read from. passOver: a section start
    // the controller answers by leaving the section out. busyPolls: finish
    // polls answered AnsBusy before AnsDone; < 0: every one.
    Reply take (const Exchange& exchange, const unsigned char* report, size_t length, bool passOver, int busyPolls);
    // A fault at this exchange: the update can no longer be installed, and
    // after a section start no data of that section is expected.
    void spoil (const Exchange& exchange);

    enum class Finish
    {
        NotFinishing,  // the reply is no AnsDone of an update
        Installed,     // the update was whole: its version is now the controller's
        Refused,       // not whole: the AnsDone became a refusal
        DoneIncomplete // not whole, and AnsDone all the same
    };
    // Called with every reply the controller is about to send.
    Finish finish (Reply& reply, bool refusesIncomplete);
    // The reply went out: later percentages do not fall below its.
    void sent (const Reply& reply);
    // The controller left the machine: an unfinished update is lost.
    void unplugged();

    std::optional<AnnouncedUpdate> announced() const;
    std::vector<unsigned char> sectionImage (int section) const;
    bool sectionComplete (int section) const;
    bool installed() const;

private:
    struct Update;

    void takeAnnounce (Reply& reply, const unsigned char* data);
    void takePassOver (Reply& reply, int section);
    void takeSectionStart (Reply& reply, const unsigned char* data, int section);
    void takeChunk (Reply& reply, const unsigned char* data, int section);
    void takeFinishPoll (Reply& reply, const unsigned char* data, int busyPolls);
    void answer (Reply& reply, uint8_t code, uint8_t value) const;
    void refuse (Reply& reply, std::string violation); // answered with the refusal code
    void violation (Reply& reply, std::string what);    // noted; nothing of this update gets installed
    uint8_t dataPercent() const;

    std::unique_ptr<Update> update; // from the last announce on
};
} // namespace bench::detail
