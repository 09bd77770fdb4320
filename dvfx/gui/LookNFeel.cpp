/*
 * Sets up the shared look: the constructor loads both typefaces and sets colours and JUCE-wide
 * defaults, and getTypefaceForFont then answers JUCE's font lookups with those faces.
 */
#include "dvfx/gui/LookNFeel.h"

#include "dvfx/gui/Fonts.h"

namespace dvfx
{

LookNFeel::LookNFeel()
    : regularTypeface(createLomiraTypeface(false)), boldTypeface(createLomiraTypeface(true))
{
    // The cast picks the overload that takes 0 to 255, where 191 is about 75 % opaque; a float
    // would be read as 0 to 1.
    setColour(juce::TextButton::buttonColourId, juce::Colour(0xffd3d3d3).withAlpha((juce::uint8) 191));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff008000).interpolatedWith(juce::Colours::white, 0.5f));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xff000000));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(0xffffa500));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xffffa500));
    setColour(calloutBackgroundColourId, juce::Colour(0xffe7e7e7));
    setColour(calloutOutlineColourId, juce::Colour(0x40000000));

    setUsingNativeAlertWindows(true);
    juce::Font::setDefaultMinimumHorizontalScaleFactor(1.0f);
}

LookNFeel::~LookNFeel()
{
    folderImage.reset();
}

juce::Typeface::Ptr LookNFeel::getTypefaceForFont(const juce::Font& font)
{
    const auto& name = font.getTypefaceName();
    if (name == juce::Font::getDefaultSansSerifFontName() || name == lomiraFamily)
    {
        // Matches part of the style name, so "Bold Italic" gets the bold face too.
        const auto& face = font.getTypefaceStyle().contains("Bold") ? boldTypeface : regularTypeface;
        // A face that could not be loaded falls through to the base class lookup, so text still
        // gets a typeface.
        if (face != nullptr)
            return face;
    }
    return juce::LookAndFeel_V3::getTypefaceForFont(font);
}

} // namespace dvfx
