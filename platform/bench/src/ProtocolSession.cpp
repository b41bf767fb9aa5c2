// The controller's side of the update protocol, report by report.
#include "ProtocolSession.h"

#include "ControllerWire.h"
#include "ExchangeLog.h"

#include <algorithm>
#include <array>

namespace bench::detail
{
namespace
{
using namespace wire;

// The data phase reports up to this percentage, the finish polls the rest.
constexpr int kDataPhasePercent = 90;
constexpr int kLastBusyPercent = 99;
constexpr int kDonePercent = 100;

bool allBytesAre (const unsigned char* from, const unsigned char* to, unsigned char value)
{
    return std::all_of (from, to, [value] (unsigned char b) { return b == value; });
}
} // namespace

// One update, from the announce on.
struct ProtocolSession::Update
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

std::string describe (const Exchange& exchange)
{
    std::string note = exchangeKindName (exchange.kind);
    if (exchange.section >= 1)
        note += " " + std::to_string (exchange.section);
    if (exchange.kind == ExchangeKind::Chunk || exchange.kind == ExchangeKind::FinishPoll)
        note += "." + std::to_string (exchange.index) + (exchange.last ? std::string (" ") + kLastChunkMark : "");
    return note;
}

uint8_t Reply::code() const { return report[kAnswerCodeAt]; }

void Reply::setCode (uint8_t code) { report[kAnswerCodeAt] = code; }

ProtocolSession::ProtocolSession() = default;
ProtocolSession::~ProtocolSession() = default;

Exchange ProtocolSession::locate (const unsigned char* report, size_t length) const
{
    Exchange exchange;
    if (length != kOutputReportLength || report[0] != kReportId)
        return exchange;
    exchange.readable = true;
    const unsigned char* data = report + kReportIdLength;
    exchange.kind = kindOfCommand (data[0]);
    if (exchange.kind == ExchangeKind::SectionStart || exchange.kind == ExchangeKind::Chunk)
        exchange.section = data[kSectionIdAt];
    if (update && exchange.kind == ExchangeKind::Chunk && exchange.section == update->current && exchange.section >= 1)
    {
        exchange.index = update->chunksTaken[size_t (exchange.section - 1)];
        exchange.last = exchange.index == chunksOf (update->entry (exchange.section).length) - 1;
    }
    if (update && exchange.kind == ExchangeKind::FinishPoll)
        exchange.index = update->polls;
    return exchange;
}

Reply ProtocolSession::take (const Exchange& exchange, const unsigned char* report, size_t length, bool passOver,
                             int busyPolls)
{
    Reply reply;
    if (! exchange.readable)
    {
        violation (reply, "output report of " + std::to_string (length) + " bytes, report ID "
                              + std::to_string (length > 0 ? report[0] : -1));
        return reply;
    }
    const unsigned char* data = report + kReportIdLength;
    const int section = exchange.section;
    if (exchange.kind == ExchangeKind::Unknown)
        refuse (reply, "unknown command " + hexBytes ({ data[0] }));
    else if (exchange.kind == ExchangeKind::Announce)
        takeAnnounce (reply, data);
    else if (! update || ! update->accepted || update->done)
        refuse (reply, std::string (exchangeKindName (exchange.kind))
                           + (update && update->done ? " after the update was done" : " before an accepted announce"));
    else if (exchange.kind == ExchangeKind::SectionStart && passOver && section >= 1 && section <= kSectionCount)
        takePassOver (reply, section);
    else if (exchange.kind == ExchangeKind::SectionStart)
        takeSectionStart (reply, data, section);
    else if (exchange.kind == ExchangeKind::Chunk)
        takeChunk (reply, data, section);
    else
        takeFinishPoll (reply, data, busyPolls);
    return reply;
}

void ProtocolSession::takeAnnounce (Reply& reply, const unsigned char* data)
{
    update = std::make_unique<Update>();
    auto& table = update->table;
    table.version = (data[kVersionAt] << 4) | (data[kVersionAt + 1] >> 4);
    table.totalSize = get24 (data + kTotalSizeAt);
    bool sound = true;
    if (data[kAnnounceReservedAt] != 0 || (data[kVersionAt + 1] & 0x0F) != 0)
    {
        violation (reply, "announce: reserved bits set");
        sound = false;
    }
    long sum = 0;
    for (int k = 1; k <= kSectionCount; ++k)
    {
        const unsigned char* e = data + kFirstEntryAt + kEntryLength * (k - 1);
        auto& entry = table.sections[size_t (k - 1)];
        entry.id = e[0] & ~kSectionUpdateFlag;
        entry.flagged = (e[0] & kSectionUpdateFlag) != 0;
        entry.length = get24 (e + kEntryLengthAt);
        entry.crc = static_cast<uint16_t> (e[kEntryCrcAt] | (e[kEntryCrcAt + 1] << 8));
        sum += entry.length;
        if (entry.id != k)
        {
            violation (reply, "announce: entry " + std::to_string (k) + " names section " + std::to_string (entry.id));
            sound = false;
        }
    }
    if (sum > table.totalSize)
    {
        violation (reply, "announce: sections longer than the total size");
        sound = false;
    }
    if (! allBytesAre (data + kAnnounceEnd, data + kPayloadLength, 0))
    {
        violation (reply, "announce: bytes after the section table");
        sound = false;
    }
    if (! sound)
        return answer (reply, kAnsRefused, 0);
    update->accepted = true;
    answer (reply, AnsStartAccepted, 0);
}

void ProtocolSession::takePassOver (Reply& reply, int section)
{
    update->passedOver[size_t (section - 1)] = true;
    update->lastStarted = std::max (update->lastStarted, section);
    answer (reply, kAnsPassOver, 0);
}

void ProtocolSession::takeSectionStart (Reply& reply, const unsigned char* data, int section)
{
    if (section < 1 || section > kSectionCount)
        return refuse (reply, "section start of section " + std::to_string (section));
    if (! update->entry (section).flagged)
        return refuse (reply, "section start of unflagged section " + std::to_string (section));
    if (section <= update->lastStarted || update->current != 0)
        return refuse (reply, "section " + std::to_string (section) + " started out of order");
    if (! allBytesAre (data + kSectionIdAt + 1, data + kPayloadLength, 0))
        violation (reply, "section start: bytes after the section id");
    update->lastStarted = section;
    update->current = chunksOf (update->entry (section).length) > 0 ? section : 0;
    if (update->current == 0)
        update->complete[size_t (section - 1)] = update->entry (section).crc == crc16 ({});
    answer (reply, AnsReady, dataPercent());
}

void ProtocolSession::takeChunk (Reply& reply, const unsigned char* data, int section)
{
    if (section != update->current || section == 0)
        return refuse (reply, "chunk of section " + std::to_string (section) + " that is not being sent");
    const auto i = size_t (section - 1);
    const int length = update->entry (section).length;
    const int index = update->chunksTaken[i]++;
    const bool last = index == chunksOf (length) - 1;
    const int count = std::min (kChunkDataLength, length - kChunkDataLength * index);
    const unsigned char* bytes = data + kChunkDataAt;
    update->images[i].insert (update->images[i].end(), bytes, bytes + count);
    if (! allBytesAre (bytes + count, bytes + kChunkDataLength, kChunkPadding))
        violation (reply, "chunk " + std::to_string (index) + " of section " + std::to_string (section)
                              + ": padding is not 0xFF");
    if (! last)
        return answer (reply, AnsReady, dataPercent());

    update->current = 0;
    if (crc16 (update->images[i]) != update->entry (section).crc)
        return refuse (reply, "section " + std::to_string (section) + ": CRC differs from the announced one");
    update->complete[i] = true;
    answer (reply, AnsSectionEndA, dataPercent());
}

void ProtocolSession::takeFinishPoll (Reply& reply, const unsigned char* data, int busyPolls)
{
    const int poll = update->polls++;
    if (! allBytesAre (data + 1, data + kPayloadLength, 0))
        violation (reply, "finish poll: bytes after the command");
    if (busyPolls < 0 || poll < busyPolls)
    {
        const int rising = busyPolls < 0 ? kDataPhasePercent + 1 + poll
                                         : kDataPhasePercent + (kLastBusyPercent - kDataPhasePercent) * (poll + 1) / busyPolls;
        return answer (reply, AnsBusy, static_cast<uint8_t> (std::max (update->percent, std::min (rising, kLastBusyPercent))));
    }
    update->done = true;
    answer (reply, AnsDone, kDonePercent);
}

void ProtocolSession::spoil (const Exchange& exchange)
{
    if (! update)
        return;
    update->failed = true;
    if (exchange.kind == ExchangeKind::SectionStart && exchange.section == update->current)
        update->current = 0;
}

ProtocolSession::Finish ProtocolSession::finish (Reply& reply, bool refusesIncomplete)
{
    if (! update || ! reply.send || reply.code() != AnsDone)
        return Finish::NotFinishing;
    if (update->whole())
    {
        update->installed = true;
        return Finish::Installed;
    }
    if (! refusesIncomplete)
        return Finish::DoneIncomplete;
    reply.setCode (kAnsRefused);
    return Finish::Refused;
}

void ProtocolSession::sent (const Reply& reply)
{
    if (update && reply.send)
        update->percent = std::max<int> (update->percent, reply.report[kAnswerValueAt]);
}

void ProtocolSession::unplugged()
{
    if (update && ! update->done)
        update->failed = true;
}

std::optional<AnnouncedUpdate> ProtocolSession::announced() const
{
    if (! update)
        return std::nullopt;
    return update->table;
}

std::vector<unsigned char> ProtocolSession::sectionImage (int section) const
{
    if (! update || section < 1 || section > kSectionCount)
        return {};
    return update->images[size_t (section - 1)];
}

bool ProtocolSession::sectionComplete (int section) const
{
    return update && section >= 1 && section <= kSectionCount && update->complete[size_t (section - 1)];
}

bool ProtocolSession::installed() const { return update && update->installed; }

void ProtocolSession::answer (Reply& reply, uint8_t code, uint8_t value) const
{
    reply.send = true;
    reply.report.assign (kInputReportLength, 0);
    reply.report[kAnswerCodeAt] = code;
    reply.report[kAnswerValueAt] = value;
}

void ProtocolSession::refuse (Reply& reply, std::string violationText)
{
    violation (reply, std::move (violationText));
    answer (reply, kAnsRefused, 0);
}

void ProtocolSession::violation (Reply& reply, std::string what)
{
    reply.violations.push_back (std::move (what));
    if (update)
        update->failed = true;
}

uint8_t ProtocolSession::dataPercent() const
{
    long total = 0;
    long taken = 0;
    for (int k = 1; k <= kSectionCount; ++k)
    {
        const auto& e = update->entry (k);
        if (! e.flagged)
            continue;
        total += e.length;
        const auto i = size_t (k - 1);
        taken += update->passedOver[i] ? e.length : long (update->images[i].size());
    }
    const long percent = total == 0 ? kDataPhasePercent : taken * kDataPhasePercent / total;
    return static_cast<uint8_t> (std::max<long> (percent, update->percent));
}
} // namespace bench::detail
