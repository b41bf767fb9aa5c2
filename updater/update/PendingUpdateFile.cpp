// Placeholder until the update-file reader lands: no file is ever valid.
#include "main/MainComponent.h"

int MainComponent::readUpdateFile (const juce::String&, const unsigned char*, int* version)
{
    if (version != nullptr)
        *version = -1;
    return 0;
}
