#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// The program's default look-and-feel: the framework's classic light look.
// It is also the one place where typefaces are looked up, so that a face
// the machine lacks can be replaced by an installed one: the Windows faces
// of the language list by their metric or script twins. Every face it hands
// out draws the characters it lacks with the process-wide fallback typeface.
class DefaultLookAndFeel : public juce::LookAndFeel_V2
{
public:
    // Decides from the typefaces the framework finds on this machine.
    DefaultLookAndFeel();
    // Decides from the given list of installed typefaces instead.
    explicit DefaultLookAndFeel (juce::StringArray installedTypefaceNames);
    ~DefaultLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    // The installed face that draws `typefaceName` here: the name itself when
    // it is installed, else its replacement; empty when there is none.
    juce::String getSubstituteName (const juce::String& typefaceName) const;

private:
    juce::Typeface::Ptr findFace (const juce::Font& font);
    juce::Typeface::Ptr loadFromCollection (const juce::String& family, const juce::String& style);

    const juce::StringArray installed;
    juce::CriticalSection lock;
    std::map<juce::String, juce::Typeface::Ptr> handedOut;       // by requested name and style
    std::map<juce::String, juce::Typeface::Ptr> collectionFaces; // by family and style

    JUCE_DECLARE_NON_COPYABLE (DefaultLookAndFeel)
};
