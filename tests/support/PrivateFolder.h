#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

// A folder of the test's own under the system's temporary folder, made
// atomically (tests run in parallel processes), removed with its contents.
class PrivateFolder
{
public:
    explicit PrivateFolder (const char* prefix = "vxm-test") : folder (make (prefix)) {}
    ~PrivateFolder() { folder.deleteRecursively(); }

    PrivateFolder (const PrivateFolder&) = delete;
    PrivateFolder& operator= (const PrivateFolder&) = delete;

    const juce::File folder;

private:
    static juce::File make (const char* prefix)
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile (juce::String (prefix) + "-XXXXXX")
                        .getFullPathName()
                        .toStdString();
        return ::mkdtemp (path.data()) != nullptr ? juce::File (juce::String (path)) : juce::File();
    }
};
