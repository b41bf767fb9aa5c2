#pragma once

#include <optional>

// The command line, answered before anything else starts. On Linux the
// program answers --help and --version on standard output and refuses any
// other argument with one line on standard error; elsewhere the framework
// takes the command line as it always has. The exit code when the program is
// to end at once, else nothing.
std::optional<int> answerCommandLine();
