// The wire as the controller model reads it: report lengths, where each
// field sits, the command and answer codes, the CRC. The model's own
// reading, apart from the program's, so that a misreading on one side shows
// up as a fault instead of being repeated on both.
#pragma once

#include "bench/ControllerModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench::detail::wire
{
// An output report as the class driver hands it over: report ID 0, then the
// program's 64 bytes. Offsets below count in those 64 bytes.
inline constexpr size_t kReportIdLength = 1;
inline constexpr int kPayloadLength = 64;
inline constexpr size_t kOutputReportLength = kReportIdLength + kPayloadLength;
inline constexpr uint8_t kReportId = 0;

// The four reports in the controller's words, with the command byte each
// begins with. This table is the one place that says which of the program's
// commands each word stands for.
struct ReportWord
{
    ExchangeKind kind;
    uint8_t command;
    const char* word;
};
inline constexpr ReportWord kReportWords[] = {
    { ExchangeKind::Announce, 0xF0, "announce" },          // the program's CmdUpdateStart
    { ExchangeKind::SectionStart, 0xF1, "section start" }, // the program's CmdSectionStart
    { ExchangeKind::Chunk, 0xF3, "chunk" },                // the program's CmdSectionData
    { ExchangeKind::FinishPoll, 0xF2, "finish poll" },     // the program's CmdUpdateEnd
};

// Unknown for any byte that begins none of the four.
ExchangeKind kindOfCommand (uint8_t command);
// The kind of a whole output report, report ID first; Unknown when it is too
// short to carry a command.
ExchangeKind kindOfReport (const Report& outputReport);

// The answer: report ID 0, the answer code, a value (a percentage, where the
// code carries one), zeros to the input report's length.
inline constexpr size_t kInputReportLength = 65;
inline constexpr size_t kAnswerCodeAt = 1; // counted from the report ID
inline constexpr size_t kAnswerValueAt = 2;

// Answer codes, by the protocol's names. The controller's own codes for a
// refusal and a section left out are in bench/ControllerModel.h.
enum AnswerCode : uint8_t
{
    AnsBusy = 0xF7,
    AnsStartAccepted = 0xF8,
    AnsReady = 0xF9,
    AnsSectionEndB = 0xFB,
    AnsDone = 0xFC,
    AnsSectionEndA = 0xFE,
};

inline constexpr int kSectionCount = 3;

// The announce: a reserved byte, the version in the upper 12 bits of two
// bytes, the total size in 24 bits, then one entry a section (its id with the
// update flag, its length in 24 bits, its CRC in 16), zeros behind.
inline constexpr int kAnnounceReservedAt = 1;
inline constexpr int kVersionAt = 2;
inline constexpr int kTotalSizeAt = 4;
inline constexpr int kFirstEntryAt = 7;
inline constexpr int kEntryLength = 6;
inline constexpr int kEntryLengthAt = 1; // within an entry
inline constexpr int kEntryCrcAt = 4;
inline constexpr int kAnnounceEnd = kFirstEntryAt + kEntryLength * kSectionCount;
inline constexpr uint8_t kSectionUpdateFlag = 0x80;

// A section start and a chunk name their section behind the command; a
// chunk's data follows, the last chunk of a section padded.
inline constexpr int kSectionIdAt = 1;
inline constexpr int kChunkDataAt = 2;
inline constexpr int kChunkDataLength = 62;
inline constexpr uint8_t kChunkPadding = 0xFF;

inline int chunksOf (int sectionLength)
{
    return sectionLength <= 0 ? 0 : (sectionLength + kChunkDataLength - 1) / kChunkDataLength;
}

// A little-endian 24-bit field.
int get24 (const unsigned char* at);

// CRC-16 with polynomial 0x1021, initial value 0, no reflection, no final
// XOR, computed bit by bit: the controller's own, apart from the program's.
uint16_t crc16 (const std::vector<unsigned char>& bytes);
} // namespace bench::detail::wire
