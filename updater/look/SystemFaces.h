// The machine's own account of its installed faces, where it keeps one apart
// from the framework's font list (on Linux, fontconfig): which face a family
// name stands for, and which face suits a set of languages best.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

class SystemFaces
{
public:
    struct Face
    {
        juce::File file;
        int index = 0; // position of the face in its file, for collections
        juce::String family;
        juce::String style;
    };

    virtual ~SystemFaces() = default;

    // The installed face of exactly this family, bold or not as near as it
    // has; nothing when no face of the family is installed (a face the
    // system would only put in its place does not count).
    virtual std::optional<Face> findFamily (const juce::String& family, bool bold) = 0;

    // The face the system prefers for text in the first of `languages`
    // (RFC 3066 tags such as "en" or "zh-cn"), among those that cover every
    // one of them where any does; nothing when no face is installed at all.
    virtual std::optional<Face> bestForLanguages (const juce::StringArray& languages, bool bold) = 0;

    // This machine's, or null where the framework's own list is the whole story.
    static std::unique_ptr<SystemFaces> forThisMachine();
};
