// Sizes and numbers of the device table, the readers and the reports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hidbridge
{
// HID numbers run from 0 to kHidNumbers - 1; every per-device table has this many entries.
constexpr int kHidNumbers = 128;

constexpr int kTypeNone = -1;
constexpr int kTypeController = 16;

constexpr uint16_t kVendorA = HIDBRIDGE_VENDOR_A;
constexpr uint16_t kVendorB = HIDBRIDGE_VENDOR_B;
constexpr uint16_t kControllerProductId = 0x000E;

// The input report buffer and the data of a ValueRecord.
constexpr size_t kReportBufferBytes = 256;
constexpr int kMaxInputValues = 64;
// Bytes of an input report that reach the first ValueRecord: those after the report ID, up to this many.
constexpr size_t kDeliveredBytes = 54;
constexpr unsigned char kOutputReportId = 0;

// How long a reader waits for its read before it looks at its stop request again.
constexpr unsigned kReaderWaitMilliseconds = 1000;
} // namespace hidbridge
