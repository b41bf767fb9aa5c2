// The bench directory: the simulated PC described by files, for runs of the
// whole program. The directory holds the machine description
// (machine.json) and one file per plugged device (devices/<port>.json);
// adding a device file plugs the device, removing it unplugs it. Controller
// models write what they received into received/<port>/. The layout and the
// keys are in docs/bench.md.
//
// When the stand-in library loads with STANDIN_BENCH naming a directory, it
// watches that directory until it unloads. Tests in the same process may
// watch a directory of their own with these functions.
#pragma once

#include <string>

#ifndef BENCH_API
#  define BENCH_API __attribute__ ((visibility ("default")))
#endif

namespace bench
{
// Applies the directory's machine description, plugs a device for each
// device file and watches the devices folder (made if missing) for changes
// until stopped. A missing or malformed file is ignored, with a line in the
// directory's bench.log saying why. False, with the reason in `error`, when
// the directory cannot be watched at all. A directory watched before is
// let go first.
BENCH_API bool watchBenchDirectory (const std::string& directory, std::string* error = nullptr);

// Stops watching. What the directory plugged stays plugged, and its
// controllers go on writing into received/ (bench::reset unplugs them).
BENCH_API void stopWatchingBenchDirectory();
} // namespace bench
