// The controller model's exchange log: every report in both directions and
// every event, on a clock that starts with the log, and the listener that
// hears each record once. It has no lock of its own: the model keeps it under
// its lock, together with the state the records describe.
#pragma once

#include "bench/ControllerModel.h"

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace bench::detail
{
// Notes that readers of the log look for.
inline constexpr const char* kUnpluggedNote = "unplugged";
// Behind the exchange's name, for a report the controller did not read.
inline constexpr const char* kNotTakenNote = ", fault: stops taking reports, not taken";
inline constexpr const char* kLastChunkMark = "(last)"; // ends the note of a section's last chunk
inline constexpr const char* kViolationPrefix = "violation: ";

class ExchangeLog
{
public:
    ExchangeLog();

    // Now, on the clock of the records.
    std::chrono::microseconds sinceStart() const;
    std::chrono::steady_clock::time_point startedAt() const { return started; }

    // Appends a record stamped now; its place in the log.
    size_t add (ExchangeRecord::Direction direction, int exchange, Report bytes, std::string note);
    // The same, stamped with a moment of its own (an answer's arrival ahead).
    size_t addAt (std::chrono::steady_clock::time_point when, ExchangeRecord::Direction direction, int exchange,
                  Report bytes, std::string note);
    void setNote (size_t place, std::string note);
    // An event that says how a report broke the protocol.
    void addViolation (int exchange, const std::string& what);

    // The records it still holds: every one, unless it keeps none.
    std::vector<ExchangeRecord> records() const { return { all.begin(), all.end() }; }
    // Off: a record is dropped once the listener has had it (at once when
    // there is none), so that a long run holds no more than the records in
    // flight; the violations stay either way.
    void setKeepsRecords (bool keeps) { keepsRecords = keeps; }
    // Each violation as "what (exchange n)".
    std::vector<std::string> violations() const;

    void setListener (ControllerModel::RecordListener newListener);
    // The listener and the records it has not had yet, which count as had
    // from now on; an empty listener when there is none or nothing is new.
    ControllerModel::RecordListener takeUnheard (std::vector<ExchangeRecord>& fresh);

private:
    const std::chrono::steady_clock::time_point started;
    std::deque<ExchangeRecord> all;
    size_t dropped = 0; // records no longer held, all before the first of `all`
    bool keepsRecords = true;
    std::vector<std::string> broken; // each violation as violations() gives it
    ControllerModel::RecordListener listener;
    size_t heard = 0; // records the listener has had, counted from the first ever
};
} // namespace bench::detail
