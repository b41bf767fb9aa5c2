#pragma once

#include "PrivateFolder.h"
#include "UpdateFileBuilder.h"
#include "update/UpdateFile.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A fresh folder per test, removed afterwards.
class TempFolder
{
public:

    juce::File write (const juce::String& name, const std::vector<unsigned char>& bytes) const
    {
        auto file = folder.getChildFile (name);
        if (bytes.empty())
            file.create(); // replaceWithData would delete the file
        else
            file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    PrivateFolder privateFolder { "vxm-update-test" };
    const juce::File folder = privateFolder.folder;
};

// Parses from a heap block of exactly the file's size, so that a read past
// its end is caught by the address sanitizer builds.
inline updatefile::ParseResult parseExact (const std::vector<unsigned char>& file,
                                           const unsigned char* tag = updatefile::kModelTag)
{
    std::unique_ptr<unsigned char[]> exact (new unsigned char[file.size()]);
    std::copy (file.begin(), file.end(), exact.get());
    return updatefile::parseUpdateFile (exact.get(), file.size(), tag);
}

// The file of the format's worked example: sections of 100, 0 and 20 bytes.
inline updfile::FileLayout exampleLayout()
{
    updfile::FileLayout layout;
    updfile::setVersion (layout, 102);
    layout.sections[0].data = updfile::patternData (100, 1);
    layout.sections[1].data = {};
    layout.sections[2].data = updfile::patternData (20, 3);
    return layout;
}
