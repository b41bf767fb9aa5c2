// The installed faces as fontconfig knows them: the configuration the
// desktop uses (FONTCONFIG_FILE and the rest of its environment included),
// or one read from a given file.
#pragma once

#include "look/SystemFaces.h"

#include <mutex>

struct _FcConfig;

class FontconfigFaces : public SystemFaces
{
public:
    // The system's configuration; `valid()` is false when it cannot be loaded.
    FontconfigFaces();
    // The configuration of `configFile` and the fonts it names.
    explicit FontconfigFaces (const juce::File& configFile);
    ~FontconfigFaces() override;

    bool valid() const noexcept { return config != nullptr; }

    std::optional<Face> findFamily (const juce::String& family, bool bold) override;
    std::optional<Face> bestForLanguages (const juce::StringArray& languages, bool bold) override;

private:
    std::mutex lock; // one configuration, asked from any thread that lays out text
    _FcConfig* config = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FontconfigFaces)
};
