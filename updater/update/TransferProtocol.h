#pragma once

#include <cstdint>

// The report protocol between the updater and the controller.
namespace transfer
{
constexpr int kReportLength = 64; // output report as handed to sendReport
constexpr int kChunkDataLength = 62; // data bytes per CmdSectionData
constexpr int kResponseBufferLength = 256;
constexpr int kSectionCount = 3;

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

// The announce carries the update's version in 12 bits.
constexpr int kMaxAnnouncedVersion = 0x0FFF;

constexpr uint8_t kSectionUpdateFlag = 0x80; // bit 7 of a section entry's id
constexpr uint8_t kChunkPadding = 0xFF; // bytes of a last chunk beyond the section's end

// Time limits and the poll pause. The program always uses the defaults;
// tests shorten them through MainComponentSeams.
struct TransferTimings
{
    int answerTimeoutMs = 10000; // CmdUpdateStart, CmdSectionStart, each CmdUpdateEnd
    int chunkTimeoutMs = 180000; // each CmdSectionData
    int pollPauseMs = 100; // between two CmdUpdateEnd polls
    // The finish poll gives up on a controller that answers AnsBusy this long
    // without its percentage rising: the protocol's longest wait.
    int busyLimitMs = 180000;
};
} // namespace transfer
