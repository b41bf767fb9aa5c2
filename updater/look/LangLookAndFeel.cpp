#include "look/LangLookAndFeel.h"

#include "text/TxtLoader.h"

namespace
{
const juce::Colour kSeparatorDark (0x33000000);
const juce::Colour kSeparatorLight (0x66FFFFFF);
const juce::Colour kHighlight (0xFF000040);
constexpr float kSeparatorInset = 5.5f;
constexpr float kMaxFontHeightRatio = 1.3f;
constexpr float kMinTextScale = 0.7f;

// The process-wide fallback typeface draws the characters the popup font
// lacks; a language name gets its own language's typeface for them, and the
// previous name comes back when the item is drawn.
class ScopedFallbackFont
{
public:
    explicit ScopedFallbackFont (const juce::String& itemText) : previous (juce::Font::getFallbackFontName())
    {
        const auto* texts = TxtLoader::getInstance();
        for (int i = 0; i < languages::kCount; ++i)
        {
            const auto& name = texts->getLanguageName (i);
            if (name.isNotEmpty() && itemText.equalsIgnoreCase (name))
            {
                juce::Font::setFallbackFontName (texts->getFontName (i));
                break;
            }
        }
    }

    ~ScopedFallbackFont()
    {
        juce::Font::setFallbackFontName (previous);
    }

private:
    const juce::String previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedFallbackFont)
};
} // namespace

LangLookAndFeel::~LangLookAndFeel() = default;

void LangLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColour)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (area.getPosition());

    const int width = area.getWidth();
    const int height = area.getHeight();
    const float halfH = (float) height * 0.5f;

    if (isSeparator)
    {
        g.setColour (kSeparatorDark);
        g.drawLine (kSeparatorInset, halfH, (float) width - kSeparatorInset, halfH);
        g.setColour (kSeparatorLight);
        g.drawLine (kSeparatorInset, halfH + 1.0f, (float) width - kSeparatorInset, halfH + 1.0f);
        return;
    }

    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted)
    {
        g.setColour (kHighlight);
        g.fillRect (1, 1, width - 2, height - 2);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour);
    }

    if (! isActive)
        g.setOpacity (0.3f);

    const ScopedFallbackFont fallback (text);

    auto font = getPopupMenuFont();
    if (font.getHeight() > (float) height / kMaxFontHeightRatio)
        font.setHeight ((float) height / kMaxFontHeightRatio);
    g.setFont (font);

    const int leftBorder = (height * 5) / 4;

    if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<float> (2.0f, 1.0f, (float) (leftBorder - 4), (float) (height - 2)),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        const float a = font.getAscent();
        g.fillPath (tick, tick.getTransformToScaleToFit (2.0f, halfH - a * 0.5f, (float) (leftBorder - 4), a, true,
                                                         juce::Justification::centred));
    }

    g.drawFittedText (text, leftBorder, 0, width - leftBorder - 4, height, juce::Justification::centredLeft, 1,
                      kMinTextScale);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, leftBorder, 0, width - leftBorder - 8, height,
                    juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const float x = (float) width - (float) height * 0.6f;
        juce::Path arrow;
        arrow.addTriangle (x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + arrowH * 0.6f, halfH);
        g.fillPath (arrow);
    }
}
