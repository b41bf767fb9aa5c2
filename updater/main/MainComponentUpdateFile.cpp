// The main component's view of the update file: the section table and the
// payload size, from the one parser in UpdateFile.
#include "main/MainComponent.h"

#include "update/UpdateFile.h"

static_assert (transfer::kSectionCount == updatefile::kSectionCount, "one section count");

int MainComponent::readUpdateFile (const juce::String& fileName, const unsigned char* tag, int* version)
{
    if (version != nullptr)
        *version = -1;

    const auto file = updatefile::locateUpdateFile (seams.updateFolder, fileName);
    const auto result = updatefile::readUpdateFileAt (file, tag);

    for (int k = 0; k < updatefile::kSectionCount; ++k)
    {
        const bool headerRead = k < result.sectionsRead;
        sectionUpdate[k] = headerRead && result.sectionUpdate[k];
        sectionLength[k] = headerRead ? static_cast<int> (result.sectionLength[k]) : 0;
        sectionCrc[k] = k < result.crcsComputed ? result.sectionCrc[k] : 0;
    }

    if (version != nullptr && result.headerRead)
        *version = result.version;
    return result.payloadSize;
}
