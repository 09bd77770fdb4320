#pragma once

// What the look-and-feel drawing tests share: the bare editor in a window with the built-in colours
// ("bright") or the dark test scheme, the look and feel it installed, and pictures drawn straight
// through one drawing method, magnified so that insets and corners fall on whole pixels.

#include "dvfx/gui/ColorPalette.h"
#include "dvfx/gui/LookNFeel.h"
#include "gui/support/EditorHarness.h"

#include <functional>

namespace fwtest::gui
{

// Parameter: the scheme name, "bright" (no scheme file: the built-in colours) or "dark".
class SchemeFixture : public ToolkitFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        ToolkitFixture::SetUp();
        if (juce::String(GetParam()) == "dark")
        {
            auto* palette = editor().getPalette();
            ASSERT_NE(palette, nullptr);
            const auto source = juce::File(FENWARP_TEST_DATA_DIR).getChildFile("ColorSchemes/dark.xml");
            const auto folder = palette->getSchemeFolder();
            ASSERT_TRUE(folder.createDirectory());
            ASSERT_TRUE(source.copyFileTo(folder.getChildFile("dark.xml")));
            ASSERT_TRUE(palette->loadScheme("dark"));
            editor().applyLookAndFeelColors();
            editor().repaint();
        }
    }

    juce::String scheme() const { return GetParam(); }
    juce::Colour palette(const char* id) const { return editor().getColor(id); }
    dvfx::LookNFeel& lookAndFeel() const { return *dvfx::PluginEditor::getSharedLookAndFeel(); }
};

// A transparent picture of width x height units at `scale` pixels per unit, drawn by `paint`.
inline juce::Image drawScaled(int width, int height, float scale, const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt((float) width * scale), juce::roundToInt((float) height * scale),
                      true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    paint(g);
    return image;
}

// The bounds of the pixels whose colour is within `tolerance` of `colour` (alpha included).
inline juce::Rectangle<int> boundsOfColour(const juce::Image& image, juce::Colour colour, int tolerance = 8)
{
    return boundsWhere(image, [colour, tolerance](juce::Colour c) { return closeColours(c, colour, tolerance); });
}

// The bounds of the pixels that are not fully transparent.
inline juce::Rectangle<int> inkBounds(const juce::Image& image)
{
    return boundsWhere(image, [](juce::Colour c) { return c.getAlpha() > 0; });
}

// The strongest alpha in the picture, and the colour of a pixel that has it.
inline juce::Colour strongestPixel(const juce::Image& image)
{
    juce::Colour best;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = pixels.getPixelColour(x, y); c.getAlpha() > best.getAlpha())
                best = c;
    return best;
}

inline ::testing::AssertionResult sameColour(juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    if (closeColours(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString(true) << ", expected "
                                         << expected.toDisplayString(true);
}

} // namespace fwtest::gui
