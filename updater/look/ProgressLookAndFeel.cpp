#include "look/ProgressLookAndFeel.h"

#include <algorithm>

namespace
{
constexpr int kTrackMargin = 2;
const juce::Colour kBarTop (0xFFA7A7A7);
const juce::Colour kBarMiddle (0xFF646464);
const juce::Colour kBarBottom (0xFF6C6C6C);
constexpr float kTextHeightRatio = 0.8f;
} // namespace

ProgressLookAndFeel::~ProgressLookAndFeel() = default;

// A progress outside 0..1 shows an empty or a full bar, never the framework's
// animation for an unknown progress.
void ProgressLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                           double progress, const juce::String& textToShow)
{
    g.fillAll (bar.findColour (juce::ProgressBar::backgroundColourId));

    const float top = (float) kTrackMargin;
    juce::ColourGradient gradient (kBarTop, top, top, kBarBottom, top, (float) (height - 2 * kTrackMargin), false);
    gradient.addColour (0.5, kBarMiddle);

    const double track = width - 2 * kTrackMargin;
    const double filled = (track * progress > 0.0) ? std::min (track * progress, track) : 0.0; // NaN gives 0
    g.setGradientFill (gradient);
    g.fillRect (top, top, (float) filled, (float) (height - 2 * kTrackMargin));

    if (textToShow.isNotEmpty())
    {
        auto font = g.getCurrentFont();
        font.setHeight (kTextHeightRatio * (float) height);
        font.setStyleFlags (juce::Font::plain);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}
