// The controller model: the controller's side of the update protocol.
#include "bench/ControllerModel.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <condition_variable>

namespace bench
{
namespace
{
// The wire as the controller reads it: its own reading, apart from the
// updater's, so that a misreading on one side shows up as a fault.
constexpr int kReportLength = 64; // behind the report ID
constexpr int kChunkDataLength = 62;
constexpr int kSectionCount = 3;
constexpr uint8_t kSectionUpdateFlag = 0x80;
constexpr uint8_t kChunkPadding = 0xFF;

constexpr uint8_t CmdUpdateStart = 0xF0;
constexpr uint8_t CmdSectionStart = 0xF1;
constexpr uint8_t CmdUpdateEnd = 0xF2;
constexpr uint8_t CmdSectionData = 0xF3;

constexpr uint8_t AnsBusy = 0xF7;
constexpr uint8_t AnsStartAccepted = 0xF8;
constexpr uint8_t AnsReady = 0xF9;
constexpr uint8_t AnsSectionEndB = 0xFB;
constexpr uint8_t AnsDone = 0xFC;
constexpr uint8_t AnsSectionEndA = 0xFE;

// An output report as the class driver hands it over: report ID 0, then the
// program's 64 bytes.
constexpr size_t kOutputReportLength = 1 + kReportLength;
constexpr size_t kInputReportLength = 65;

// Where the fields of the announce sit, counted in the program's 64 bytes.
constexpr int kVersionAt = 2;
constexpr int kTotalSizeAt = 4;
constexpr int kFirstEntryAt = 7;
constexpr int kEntryLength = 6;
constexpr int kAnnounceEnd = kFirstEntryAt + kEntryLength * kSectionCount;
constexpr int kSectionIdAt = 1;
constexpr int kChunkDataAt = 2;

// The data phase reports up to this percentage, the finish polls the rest.
constexpr int kDataPhasePercent = 90;
constexpr int kLastBusyPercent = 99;
constexpr int kDonePercent = 100;

// CRC-16 with polynomial 0x1021, initial value 0, no reflection, no final
// XOR, bit by bit: the controller's own, apart from the updater's.
uint16_t crc16 (const std::vector<unsigned char>& bytes)
{
    uint16_t crc = 0;
    for (unsigned char byte : bytes)
    {
        crc = static_cast<uint16_t> (crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t> ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

int get24 (const unsigned char* at) { return at[0] | (at[1] << 8) | (at[2] << 16); }

bool allBytesAre (const unsigned char* from, const unsigned char* to, unsigned char value)
{
    return std::all_of (from, to, [value] (unsigned char b) { return b == value; });
}

int chunksOf (int length) { return length <= 0 ? 0 : (length + kChunkDataLength - 1) / kChunkDataLength; }
} // namespace

// One update, from the announce on.
struct ControllerModel::Session
{
    AnnouncedUpdate table;
    bool accepted = false;
    bool failed = false;     // a fault, a broken report or an unplugging: nothing gets installed
    bool done = false;       // AnsDone sent
    int current = 0;         // the section whose data comes, 0 for none
    int lastStarted = 0;     // sections start in order, each once
    std::array<std::vector<unsigned char>, kSectionCount> images;
    std::array<int, kSectionCount> chunksTaken {};
    std::array<bool, kSectionCount> complete {};
    std::array<bool, kSectionCount> passedOver {};
    int polls = 0;
    int percent = 0;         // last percentage sent; never goes down
    bool installed = false;

    const AnnouncedUpdate::Entry& entry (int section) const { return table.sections[size_t (section - 1)]; }

    // Every flagged section arrived intact or was left out by the controller.
    bool whole() const
    {
        if (failed || current != 0)
            return false;
        for (size_t i = 0; i < size_t (kSectionCount); ++i)
            if (table.sections[i].flagged && ! complete[i] && ! passedOver[i])
                return false;
        return true;
    }
};

// The unplug faults' threads and the model meet here: a thread holds the
// model only while it unplugs or plugs it, and waits out a re-plug's delay on
// this alone, so that letting go of the model drops a pending re-plug.
struct ControllerModel::Departures
{
    std::mutex lock;
    std::condition_variable changed;
    int pending = 0;      // unpluggings (and re-plugs) begun, not yet done
    bool closing = false; // the model is going

    // False when the model went first.
    bool sleep (std::chrono::milliseconds delay)
    {
        std::unique_lock<std::mutex> guard (lock);
        return ! changed.wait_for (guard, delay, [this] { return closing; });
    }
    void done()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            --pending;
        }
        changed.notify_all();
    }
};

const char* exchangeKindName (ExchangeKind kind)
{
    switch (kind)
    {
        case ExchangeKind::Announce: return "announce";
        case ExchangeKind::SectionStart: return "section start";
        case ExchangeKind::Chunk: return "chunk";
        case ExchangeKind::FinishPoll: return "finish poll";
        case ExchangeKind::Unknown: return "unknown";
    }
    return "unknown";
}

ExchangePoint ExchangePoint::exchange (int n)
{
    ExchangePoint p;
    p.number = n;
    return p;
}

ExchangePoint ExchangePoint::announce() { return anyOf (ExchangeKind::Announce); }

ExchangePoint ExchangePoint::sectionStart (int k)
{
    auto p = anyOf (ExchangeKind::SectionStart);
    p.section = k;
    return p;
}

ExchangePoint ExchangePoint::chunk (int k, int j)
{
    auto p = anyOf (ExchangeKind::Chunk);
    p.section = k;
    p.index = j;
    return p;
}

ExchangePoint ExchangePoint::lastChunk (int k) { return chunk (k, kLastChunk); }

ExchangePoint ExchangePoint::finishPoll (int n)
{
    auto p = anyOf (ExchangeKind::FinishPoll);
    p.index = n;
    return p;
}

ExchangePoint ExchangePoint::anyOf (ExchangeKind k)
{
    ExchangePoint p;
    p.kind = k;
    return p;
}

ControllerModel::ControllerModel (int revision)
    : made (std::chrono::steady_clock::now()), currentRevision (revision), departures (std::make_shared<Departures>())
{
}

ControllerModel::~ControllerModel()
{
    {
        std::lock_guard<std::mutex> guard (departures->lock);
        departures->closing = true;
    }
    departures->changed.notify_all();
    for (auto& thread : unpluggers)
    {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // the last owner was the unplugging itself
        else if (thread.joinable())
            thread.join();
    }
}

void ControllerModel::setLatency (std::chrono::milliseconds latency)
{
    std::lock_guard<std::mutex> guard (lock);
    answerLatency = std::max (latency, std::chrono::milliseconds (0));
}

void ControllerModel::setBusyPolls (int polls)
{
    std::lock_guard<std::mutex> guard (lock);
    busyPolls = polls;
}

void ControllerModel::setFault (const ExchangePoint& where, Fault fault)
{
    std::lock_guard<std::mutex> guard (lock);
    faults.emplace_back (where, fault);
}

void ControllerModel::setRefusesIncompleteUpdate (bool refuses)
{
    std::lock_guard<std::mutex> guard (lock);
    refusesIncomplete = refuses;
}

void ControllerModel::clearFaults()
{
    std::lock_guard<std::mutex> guard (lock);
    faults.clear();
}

int ControllerModel::revision() const
{
    std::lock_guard<std::mutex> guard (lock);
    return currentRevision;
}

bool ControllerModel::isPlugged() const
{
    std::lock_guard<std::mutex> guard (lock);
    return plugged;
}

int ControllerModel::port() const
{
    std::lock_guard<std::mutex> guard (lock);
    return pluggedPort;
}

int ControllerModel::exchangeCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return exchanges;
}

std::optional<AnnouncedUpdate> ControllerModel::announced() const
{
    std::lock_guard<std::mutex> guard (lock);
    if (! session)
        return std::nullopt;
    return session->table;
}

std::vector<unsigned char> ControllerModel::sectionImage (int section) const
{
    std::lock_guard<std::mutex> guard (lock);
    if (! session || section < 1 || section > kSectionCount)
        return {};
    return session->images[size_t (section - 1)];
}

bool ControllerModel::sectionComplete (int section) const
{
    std::lock_guard<std::mutex> guard (lock);
    return session && section >= 1 && section <= kSectionCount && session->complete[size_t (section - 1)];
}

bool ControllerModel::installed() const
{
    std::lock_guard<std::mutex> guard (lock);
    return session && session->installed;
}

int ControllerModel::installCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return installs;
}

bool ControllerModel::waitUntilSettled (std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> guard (departures->lock);
    return departures->changed.wait_for (guard, limit, [this] { return departures->pending == 0; });
}

std::chrono::microseconds ControllerModel::sinceMade() const
{
    return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - made);
}

std::vector<ExchangeRecord> ControllerModel::log() const
{
    std::lock_guard<std::mutex> guard (lock);
    return records;
}

std::vector<std::string> ControllerModel::violations() const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<std::string> result;
    for (const auto& r : records)
        if (r.direction == ExchangeRecord::Event && r.note.rfind ("violation: ", 0) == 0)
            result.push_back (r.note.substr (11) + " (exchange " + std::to_string (r.exchange) + ")");
    return result;
}

std::string logLine (const ExchangeRecord& r)
{
    const char* tag = r.direction == ExchangeRecord::ToController     ? ">"
                      : r.direction == ExchangeRecord::FromController ? "<"
                                                                      : "*";
    char head[64];
    std::snprintf (head, sizeof head, "%12.6f %s %4d ", double (r.at.count()) / 1e6, tag, r.exchange);
    std::string line = head;
    line += hexBytes (r.bytes);
    if (! r.note.empty())
        line += (r.bytes.empty() ? "" : "  ") + r.note;
    return line;
}

std::string ControllerModel::logText() const
{
    std::string text;
    for (const auto& r : log())
        text += logLine (r) + '\n';
    return text;
}

void ControllerModel::setRecordListener (RecordListener newListener)
{
    {
        std::lock_guard<std::mutex> telling (listenerLock);
        std::lock_guard<std::mutex> guard (lock);
        listener = std::move (newListener);
    }
    tellListener();
}

void ControllerModel::tellListener()
{
    std::lock_guard<std::mutex> telling (listenerLock);
    std::vector<ExchangeRecord> fresh;
    RecordListener hearer;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! listener || heard == records.size())
            return;
        fresh.assign (records.begin() + static_cast<std::ptrdiff_t> (heard), records.end());
        heard = records.size();
        hearer = listener;
    }
    for (const auto& r : fresh)
        hearer (r);
}

void ControllerModel::record (ExchangeRecord::Direction direction, int exchange, Report bytes, std::string note)
{
    ExchangeRecord r;
    r.at = sinceMade();
    r.direction = direction;
    r.exchange = exchange;
    r.bytes = std::move (bytes);
    r.note = std::move (note);
    records.push_back (std::move (r));
}

void ControllerModel::violation (std::string what)
{
    record (ExchangeRecord::Event, exchanges - 1, {}, "violation: " + what);
    if (session)
        session->failed = true;
}

ControllerModel::Answer ControllerModel::answer (uint8_t code, uint8_t value) const
{
    Answer a;
    a.send = true;
    a.report.assign (kInputReportLength, 0);
    a.report[1] = code;
    a.report[2] = value;
    return a;
}

uint8_t ControllerModel::dataPercent() const
{
    long total = 0;
    long taken = 0;
    for (int k = 1; k <= kSectionCount; ++k)
    {
        const auto& e = session->entry (k);
        if (! e.flagged)
            continue;
        total += e.length;
        const auto i = size_t (k - 1);
        taken += session->passedOver[i] ? e.length : long (session->images[i].size());
    }
    const long percent = total == 0 ? kDataPhasePercent : taken * kDataPhasePercent / total;
    return static_cast<uint8_t> (std::max<long> (percent, session->percent));
}

const Fault* ControllerModel::faultFor (int number, ExchangeKind kind, int section, int index, bool last) const
{
    for (const auto& [where, fault] : faults)
    {
        if (where.number != ExchangePoint::kAny && where.number != number)
            continue;
        if (where.kind && *where.kind != kind)
            continue;
        if (where.section != ExchangePoint::kAny && where.section != section)
            continue;
        if (where.index == ExchangePoint::kLastChunk ? ! last
                                                      : (where.index != ExchangePoint::kAny && where.index != index))
            continue;
        return &fault;
    }
    return nullptr;
}

ControllerModel::Answer ControllerModel::takeAnnounce (const unsigned char* data)
{
    session = std::make_unique<Session>();
    auto& table = session->table;
    table.version = (data[kVersionAt] << 4) | (data[kVersionAt + 1] >> 4);
    table.totalSize = get24 (data + kTotalSizeAt);
    bool sound = true;
    if (data[1] != 0 || (data[kVersionAt + 1] & 0x0F) != 0)
    {
        violation ("announce: reserved bits set");
        sound = false;
    }
    long sum = 0;
    for (int k = 1; k <= kSectionCount; ++k)
    {
        const unsigned char* e = data + kFirstEntryAt + kEntryLength * (k - 1);
        auto& entry = table.sections[size_t (k - 1)];
        entry.id = e[0] & ~kSectionUpdateFlag;
        entry.flagged = (e[0] & kSectionUpdateFlag) != 0;
        entry.length = get24 (e + 1);
        entry.crc = static_cast<uint16_t> (e[4] | (e[5] << 8));
        sum += entry.length;
        if (entry.id != k)
        {
            violation ("announce: entry " + std::to_string (k) + " names section " + std::to_string (entry.id));
            sound = false;
        }
    }
    if (sum > table.totalSize)
    {
        violation ("announce: sections longer than the total size");
        sound = false;
    }
    if (! allBytesAre (data + kAnnounceEnd, data + kReportLength, 0))
    {
        violation ("announce: bytes after the section table");
        sound = false;
    }
    if (! sound)
        return answer (kAnsRefused, 0);
    session->accepted = true;
    return answer (AnsStartAccepted, 0);
}

ControllerModel::Answer ControllerModel::takeSectionStart (const unsigned char* data, int& section)
{
    section = data[kSectionIdAt];
    if (section < 1 || section > kSectionCount)
    {
        violation ("section start of section " + std::to_string (section));
        return answer (kAnsRefused, 0);
    }
    if (! session->entry (section).flagged)
    {
        violation ("section start of unflagged section " + std::to_string (section));
        return answer (kAnsRefused, 0);
    }
    if (section <= session->lastStarted || (session->current != 0))
    {
        violation ("section " + std::to_string (section) + " started out of order");
        return answer (kAnsRefused, 0);
    }
    if (! allBytesAre (data + kSectionIdAt + 1, data + kReportLength, 0))
        violation ("section start: bytes after the section id");
    session->lastStarted = section;
    session->current = chunksOf (session->entry (section).length) > 0 ? section : 0;
    if (session->current == 0)
        session->complete[size_t (section - 1)] = session->entry (section).crc == crc16 ({});
    return answer (AnsReady, dataPercent());
}

ControllerModel::Answer ControllerModel::takeChunk (const unsigned char* data, int& section, int& index, bool& last)
{
    section = data[kSectionIdAt];
    if (section != session->current || section == 0)
    {
        violation ("chunk of section " + std::to_string (section) + " that is not being sent");
        return answer (kAnsRefused, 0);
    }
    const auto i = size_t (section - 1);
    const int length = session->entry (section).length;
    index = session->chunksTaken[i]++;
    const int chunks = chunksOf (length);
    last = index == chunks - 1;
    const int count = std::min (kChunkDataLength, length - kChunkDataLength * index);
    const unsigned char* bytes = data + kChunkDataAt;
    session->images[i].insert (session->images[i].end(), bytes, bytes + count);
    if (! allBytesAre (bytes + count, bytes + kChunkDataLength, kChunkPadding))
        violation ("chunk " + std::to_string (index) + " of section " + std::to_string (section)
                   + ": padding is not 0xFF");
    if (! last)
        return answer (AnsReady, dataPercent());

    session->current = 0;
    if (crc16 (session->images[i]) != session->entry (section).crc)
    {
        violation ("section " + std::to_string (section) + ": CRC differs from the announced one");
        return answer (kAnsRefused, 0);
    }
    session->complete[i] = true;
    return answer (AnsSectionEndA, dataPercent());
}

ControllerModel::Answer ControllerModel::takeFinishPoll (const unsigned char* data, int& poll)
{
    poll = session->polls++;
    if (! allBytesAre (data + 1, data + kReportLength, 0))
        violation ("finish poll: bytes after the command");
    if (busyPolls < 0 || poll < busyPolls)
    {
        const int rising = busyPolls < 0 ? kDataPhasePercent + 1 + poll
                                         : kDataPhasePercent + (kLastBusyPercent - kDataPhasePercent) * (poll + 1) / busyPolls;
        return answer (AnsBusy, static_cast<uint8_t> (std::max (session->percent, std::min (rising, kLastBusyPercent))));
    }
    session->done = true;
    return answer (AnsDone, kDonePercent);
}

ControllerModel::Answer ControllerModel::takeReport (const unsigned char* report, size_t length, int number,
                                                     std::string& note)
{
    if (length != kOutputReportLength || report[0] != 0)
    {
        violation ("output report of " + std::to_string (length) + " bytes, report ID "
                   + std::to_string (length > 0 ? report[0] : -1));
        note = "not taken";
        return {};
    }
    const unsigned char* data = report + 1;
    const uint8_t command = data[0];
    ExchangeKind kind = ExchangeKind::Unknown;
    int section = ExchangePoint::kAny;
    int index = ExchangePoint::kAny;
    bool last = false;
    Answer a;

    if (command == CmdUpdateStart)
        kind = ExchangeKind::Announce;
    else if (command == CmdSectionStart)
        kind = ExchangeKind::SectionStart;
    else if (command == CmdSectionData)
        kind = ExchangeKind::Chunk;
    else if (command == CmdUpdateEnd)
        kind = ExchangeKind::FinishPoll;

    // Where the report falls, for the faults: known before the model takes it.
    if (kind == ExchangeKind::SectionStart || kind == ExchangeKind::Chunk)
        section = data[kSectionIdAt];
    if (session && kind == ExchangeKind::Chunk && section == session->current && section >= 1)
    {
        index = session->chunksTaken[size_t (section - 1)];
        last = index == chunksOf (session->entry (section).length) - 1;
    }
    if (session && kind == ExchangeKind::FinishPoll)
        index = session->polls;
    const Fault* fault = faultFor (number, kind, section, index, last);

    if (kind == ExchangeKind::Unknown)
    {
        violation ("unknown command " + hexBytes ({ command }));
        a = answer (kAnsRefused, 0);
    }
    else if (kind == ExchangeKind::Announce)
        a = takeAnnounce (data);
    else if (! session || ! session->accepted || session->done)
    {
        violation (std::string (exchangeKindName (kind)) + (session && session->done ? " after the update was done"
                                                                                     : " before an accepted announce"));
        a = answer (kAnsRefused, 0);
    }
    else if (kind == ExchangeKind::SectionStart && fault != nullptr && fault->kind == FaultKind::PassOver
             && section >= 1 && section <= kSectionCount)
    {
        session->passedOver[size_t (section - 1)] = true;
        session->lastStarted = std::max (session->lastStarted, section);
        a = answer (kAnsPassOver, 0);
    }
    else if (kind == ExchangeKind::SectionStart)
        a = takeSectionStart (data, section);
    else if (kind == ExchangeKind::Chunk)
        a = takeChunk (data, section, index, last);
    else
        a = takeFinishPoll (data, index);

    note = exchangeKindName (kind);
    if (section >= 1)
        note += " " + std::to_string (section);
    if (kind == ExchangeKind::Chunk || kind == ExchangeKind::FinishPoll)
        note += "." + std::to_string (index) + (last ? " (last)" : "");

    if (fault != nullptr)
    {
        switch (fault->kind)
        {
            case FaultKind::NoAnswer:
                a.send = false;
                note += ", fault: no answer";
                break;
            case FaultKind::WrongCode:
                if (a.send)
                    a.report[1] = fault->code;
                note += ", fault: wrong code";
                break;
            case FaultKind::PassOver:
                if (kind != ExchangeKind::SectionStart && a.send)
                    a.report[1] = kAnsPassOver; // not a section start: as any wrong code
                note += ", fault: pass over";
                break;
            case FaultKind::SectionEndB:
                if (a.send && a.report[1] == AnsSectionEndA)
                    a.report[1] = AnsSectionEndB;
                break;
            case FaultKind::Unplug:
                a.send = false;
                note += ", fault: unplug";
                break;
            case FaultKind::Replug:
                a.send = false;
                note += ", fault: unplug, plug into the same port after " + std::to_string (fault->replugAfter.count())
                        + " ms";
                break;
            case FaultKind::ReplugElsewhere:
                a.send = false;
                note += ", fault: unplug, plug into another port after " + std::to_string (fault->replugAfter.count())
                        + " ms";
                break;
        }
        if (fault->kind == FaultKind::Unplug || fault->kind == FaultKind::Replug
            || fault->kind == FaultKind::ReplugElsewhere)
            a.leaving = *fault;
        const bool harmless = fault->kind == FaultKind::SectionEndB
                              || (fault->kind == FaultKind::PassOver && kind == ExchangeKind::SectionStart);
        if (session && ! harmless)
        {
            session->failed = true;
            // A section start it did not agree to: no data of that section is expected.
            if (kind == ExchangeKind::SectionStart && section == session->current)
                session->current = 0;
        }
    }

    if (session && a.send && a.report[1] == AnsDone)
    {
        if (session->whole())
        {
            session->installed = true;
            currentRevision = session->table.version;
            ++installs;
            record (ExchangeRecord::Event, number, {}, "installed revision " + std::to_string (currentRevision));
        }
        else if (refusesIncomplete)
        {
            a.report[1] = kAnsRefused;
            record (ExchangeRecord::Event, number, {}, "refused to finish: the update is not complete");
        }
        else
            record (ExchangeRecord::Event, number, {}, "done without installing: the update is not complete");
    }
    if (session && a.send)
        session->percent = std::max<int> (session->percent, a.report[2]);
    return a;
}

void ControllerModel::onOutputReport (const unsigned char* report, size_t length, InputSink& sink)
{
    Answer a;
    std::chrono::milliseconds latency {};
    {
        std::lock_guard<std::mutex> guard (lock);
        const int number = exchanges++;
        const size_t taken = records.size();
        record (ExchangeRecord::ToController, number, Report (report, report + length), {});
        std::string note;
        a = takeReport (report, length, number, note);
        records[taken].note = note;
        latency = answerLatency;
        if (a.send)
            record (ExchangeRecord::FromController, number, a.report,
                    latency.count() > 0 ? "after " + std::to_string (latency.count()) + " ms" : std::string());
    }
    tellListener();
    if (a.leaving)
        leaveSoon (*a.leaving);
    if (! a.send)
        return;
    if (latency.count() > 0)
        sink.deliverAfter (latency, std::move (a.report));
    else
        sink.deliver (a.report.data(), a.report.size());
}

void ControllerModel::onUnplugged()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        plugged = false;
        record (ExchangeRecord::Event, exchanges - 1, {}, "unplugged");
        if (session && ! session->done)
            session->failed = true;
    }
    tellListener();
}

void ControllerModel::leaveSoon (Fault fault)
{
    // Unplugging waits for the device's model calls to end, and this runs
    // inside one: leave the machine from a thread of its own.
    std::weak_ptr<ControllerModel> weak = weak_from_this();
    if (weak.expired())
        return;
    std::lock_guard<std::mutex> guard (lock);
    const int port = pluggedPort;
    {
        std::lock_guard<std::mutex> counting (departures->lock);
        ++departures->pending;
    }
    unpluggers.emplace_back ([weak, fault, port, shared = departures]
    {
        // Letting go of `self` may destroy the model on this thread: after
        // each use only `shared` is touched.
        bool left = false;
        if (auto self = weak.lock())
            left = self->isPlugged() && self->port() == port && unplug (port);
        if (left && fault.kind != FaultKind::Unplug && shared->sleep (fault.replugAfter))
            if (auto self = weak.lock())
                self->comeBack (fault, port);
        shared->done();
    });
}

void ControllerModel::comeBack (const Fault& fault, int port)
{
    int target = port;
    if (fault.kind == FaultKind::ReplugElsewhere)
    {
        target = fault.replugPort;
        if (target == kNextFreePort)
        {
            const auto taken = bench::plugged();
            target = port + 1;
            while (std::any_of (taken.begin(), taken.end(), [target] (const PluggedDevice& d) { return d.port == target; }))
                ++target;
        }
    }
    if (plugControllerModel (target, shared_from_this()))
        return;
    {
        std::lock_guard<std::mutex> guard (lock);
        record (ExchangeRecord::Event, exchanges - 1, {}, "could not plug into port " + std::to_string (target) + ": taken");
    }
    tellListener();
}

bool plugControllerModel (int port, std::shared_ptr<ControllerModel> model, DeviceProfile profile)
{
    if (! model)
        return false;
    {
        std::lock_guard<std::mutex> guard (model->lock);
        profile.revision = model->currentRevision;
        profile.revisionText.clear();
        // Known before the first report can arrive.
        model->pluggedPort = port;
        model->plugged = true;
    }
    profile.model = model;
    const int revision = profile.revision;
    const bool done = plug (port, std::move (profile));
    {
        std::lock_guard<std::mutex> guard (model->lock);
        if (! done)
        {
            model->plugged = false;
            return false;
        }
        model->record (ExchangeRecord::Event, model->exchanges - 1, {},
                       "plugged into port " + std::to_string (port) + " with revision " + std::to_string (revision));
    }
    model->tellListener();
    return true;
}

std::string hexBytes (const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve (bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i > 0)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}
} // namespace bench
