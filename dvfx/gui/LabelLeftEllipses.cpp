/*
 * Paints a label whose text loses its start, not its end, when space runs out. paint() sets font
 * and colour on the context and then calls drawTextElidedLeft, which measures with that current
 * font, so the order must stay. textElidedLeft chooses the string and reports whether it was cut,
 * which decides the alignment.
 */
#include "dvfx/gui/LabelLeftEllipses.h"

namespace dvfx
{

void LabelLeftEllipses::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::Label::backgroundColourId));

    // During editing the text is not painted here, only the background and the outline.
    if (! isBeingEdited())
    {
        const float alpha = isEnabled() ? 1.0f : 0.5f;
        g.setFont(getLookAndFeel().getLabelFont(*this));
        g.setColour(findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
        drawTextElidedLeft(g, getText(), getBorderSize().subtractedFrom(getLocalBounds()), getJustificationType(),
                           getMinimumHorizontalScale());
        g.setColour(findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (isEnabled())
    {
        g.setColour(findColour(juce::Label::outlineColourId));
    }

    g.drawRect(getLocalBounds());
}

juce::String LabelLeftEllipses::textElidedLeft(const juce::Font& font, const juce::String& text, int width, bool& elided)
{
    elided = false;
    if (font.getStringWidthFloat(text) <= (float) width)
        return text;

    const float dots = font.getStringWidthFloat("..");
    const int length = text.length();
    for (int i = 1; i < length; ++i)
    {
        const auto candidate = text.substring(i);
        // Candidates get shorter one character at a time, so the first that fits is the longest.
        // With a width of 50 and dots 6 wide, it may measure at most 43.5.
        if (dots + font.getStringWidthFloat(candidate) + 0.5f <= (float) width)
        {
            elided = true;
            return ".." + candidate;
        }
    }
    // elided is still false here, so the caller keeps its own justification and leaves the fitting
    // to addFittedText.
    return text;
}

void LabelLeftEllipses::drawTextElidedLeft(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                           juce::Justification justification, float minimumHorizontalScale)
{
    const auto font = g.getCurrentFont();
    bool elided = false;
    const auto shown = textElidedLeft(font, text, area.getWidth(), elided);

    juce::GlyphArrangement glyphs;
    const auto box = area.toFloat();
    glyphs.addFittedText(font, shown, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                         elided ? juce::Justification(juce::Justification::right) : justification, 1,
                         minimumHorizontalScale);
    glyphs.draw(g);
}

} // namespace dvfx
