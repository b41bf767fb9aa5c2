// Placeholder until the look lands: framework drawing, no image.
#include "look/ImageLoader.h"
#include "look/LangLookAndFeel.h"
#include "look/ProgressLookAndFeel.h"
#include "look/ZuzuvButton.h"

namespace { ImageLoader* sharedImages = nullptr; }
ImageLoader* ImageLoader::getInstance()
{
    if (sharedImages == nullptr)
        sharedImages = new ImageLoader();
    return sharedImages;
}
void ImageLoader::deleteInstance()
{
    delete sharedImages;
    sharedImages = nullptr;
}
ImageLoader::ImageLoader() = default;
ImageLoader::~ImageLoader() = default;
const juce::Image* ImageLoader::getImage (int) const { return nullptr; }

BtnLookAndFeel::~BtnLookAndFeel() = default;
void BtnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& c, bool o, bool d)
{
    LookAndFeel_V2::drawButtonBackground (g, b, c, o, d);
}
LangLookAndFeel::~LangLookAndFeel() = default;
void LangLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool sep, bool act, bool hi,
                                         bool tick, bool sub, const juce::String& text, const juce::String& key,
                                         const juce::Drawable* icon, const juce::Colour* colour)
{
    LookAndFeel_V2::drawPopupMenuItem (g, area, sep, act, hi, tick, sub, text, key, icon, colour);
}
ProgressLookAndFeel::~ProgressLookAndFeel() = default;
void ProgressLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int w, int h, double p,
                                           const juce::String& text)
{
    LookAndFeel_V2::drawProgressBar (g, bar, w, h, p, text);
}
ZuzuvButton::ZuzuvButton (const juce::String& name) : juce::Button (name) {}
ZuzuvButton::~ZuzuvButton() = default;
void ZuzuvButton::setLabel (const juce::String& text) { setButtonText (text); }
void ZuzuvButton::setLabelFontName (const juce::String& name) { labelFontName = name; }
void ZuzuvButton::setLabelFontStyle (int flags) { labelFontStyle = flags; }
void ZuzuvButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (juce::Colours::black);
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred);
}
