#pragma once

#include "look/SystemFaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

// The program's default look-and-feel: the framework's classic light look.
// It is also the one place where typefaces are looked up, so that a face
// the machine lacks can be replaced by an installed one: the Windows faces
// of the language list by their metric or script twins. Where the machine
// keeps its own account of its faces (fontconfig on Linux), that account
// decides: the face of the name or of its twin when installed, else the
// face it prefers for the languages the name serves, so that text is never
// left out for want of a face. Every face it hands out draws the characters
// it lacks with the process-wide fallback typeface.
class DefaultLookAndFeel : public juce::LookAndFeel_V2
{
public:
    // Decides from this machine's account of its faces and the typefaces the
    // framework finds on it.
    DefaultLookAndFeel();
    // Decides from the given account of installed faces first (none: the
    // framework's list alone).
    explicit DefaultLookAndFeel (std::unique_ptr<SystemFaces> faces);
    // Decides from the given list of installed typefaces alone.
    explicit DefaultLookAndFeel (juce::StringArray installedTypefaceNames);
    ~DefaultLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    // The installed face that draws `typefaceName` here: the name itself when
    // it is installed, else its replacement; empty when there is none.
    juce::String getSubstituteName (const juce::String& typefaceName) const;

private:
    juce::Typeface::Ptr findFace (const juce::Font& font);
    juce::Typeface::Ptr findSystemFace (const juce::Font& font);
    juce::Typeface::Ptr loadSystemFace (const juce::Font& font, const SystemFaces::Face& face);
    juce::Typeface::Ptr loadFromCollection (const juce::String& family, const juce::String& style);
    juce::Typeface::Ptr loadFromFile (const juce::File& file, int index, const juce::String& key);

    const juce::StringArray installed;
    const std::unique_ptr<SystemFaces> systemFaces;
    juce::CriticalSection lock;
    std::map<juce::String, juce::Typeface::Ptr> handedOut;       // by requested name and style
    std::map<juce::String, juce::Typeface::Ptr> loadedFaces;     // read from their files, by family and style

    JUCE_DECLARE_NON_COPYABLE (DefaultLookAndFeel)
};
