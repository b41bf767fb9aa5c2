// Sizes and numbers of the device table, the readers and the reports. Those
// the caller sees (the HID numbers, the device types, the input and text
// buffers) are the interface's own, in hidbridge.h; every per-device table
// has kHidNumbers entries.
#pragma once

#include "hidbridge.h"

#include <cstddef>
#include <cstdint>

namespace hidbridge
{
constexpr uint16_t kVendorA = HIDBRIDGE_VENDOR_A;
constexpr uint16_t kVendorB = HIDBRIDGE_VENDOR_B;
constexpr uint16_t kControllerProductId = HIDBRIDGE_CONTROLLER_PRODUCT;

// The input report buffer and the data of a ValueRecord are kReportBufferBytes
// long; the first kDeliveredBytes of a report behind its ID reach the first
// ValueRecord.
constexpr int kMaxInputValues = 64;
constexpr unsigned char kOutputReportId = 0;

// How long a reader waits for its read before it looks at its stop request again.
constexpr unsigned kReaderWaitMilliseconds = 1000;

// The longest a write waits for the device to take its report, the bound
// Linux's HID driver puts on an interrupt OUT transfer. A controller whose
// firmware stopped reading (it still enumerates) would otherwise hold the
// writing thread for ever, and with it every time-out of the caller's.
constexpr unsigned kWriteBoundMilliseconds = 5000;
} // namespace hidbridge
