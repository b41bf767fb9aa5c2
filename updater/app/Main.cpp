// Process entry: the framework's application main with our Application, once
// the command line asks for nothing else and the window system is known to
// answer. Both come first: the framework's main takes the single-instance
// lock, and the window opens the device link, before either could answer.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"

#include <cstdlib>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wmissing-prototypes")
JUCE_CREATE_APPLICATION_DEFINE (Application)

extern "C" JUCE_MAIN_FUNCTION
{
    if (const auto exitCode = answerCommandLine())
        return *exitCode;
    if (! windowSystemIsReachable())
        return EXIT_FAILURE;
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
