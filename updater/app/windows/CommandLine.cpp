#include "app/CommandLine.h"

// The command line goes to the framework, which hands a second start's to the
// running instance.
std::optional<int> answerCommandLine()
{
    return std::nullopt;
}
