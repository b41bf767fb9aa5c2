// The environment variables that the stand-in and the bench both read.
#pragma once

namespace seam
{
// Names the device source a process sees: "host", or anything else for the bench.
inline constexpr char kDevicesVariable[] = "STANDIN_DEVICES";
inline constexpr char kDevicesHost[] = "host";
// Names the bench directory (bench/BenchDirectory.h).
inline constexpr char kBenchDirectoryVariable[] = "STANDIN_BENCH";
} // namespace seam
