#pragma once

// What the look-and-feel drawing tests share: the bare editor in a window with the built-in colours
// ("bright") or the dark test scheme, the look and feel it installed, and pictures drawn straight
// through one drawing method, magnified so that insets and corners fall on whole pixels.

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/ColorPalette.h"
#include "dvfx/gui/LookNFeel.h"
#include "gui/support/EditorHarness.h"
#include "product/definitions/Identifiers.h"

#include <functional>

namespace fwtest::gui
{

// Copies the dark test scheme into the data folder's scheme folder, where editors look for it.
inline ::testing::AssertionResult installDarkScheme()
{
    const auto source = juce::File(FENWARP_TEST_DATA_DIR).getChildFile("ColorSchemes/dark.xml");
    const auto folder = dvfx::getDataSubfolder("ColorSchemes");
    if (folder.createDirectory() && source.copyFileTo(folder.getChildFile("dark.xml")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot copy the dark scheme into " << folder.getFullPathName();
}

// The two schemes as test parameters, named after them.
inline const auto bothSchemes = ::testing::Values("bright", "dark");
inline std::string schemeName(const ::testing::TestParamInfo<const char*>& info)
{
    return info.param;
}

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
            ASSERT_TRUE(installDarkScheme());
            ASSERT_TRUE(palette->loadScheme("dark"));
            editor().applyLookAndFeelColors();
            editor().repaint();
        }
    }

    juce::String scheme() const { return GetParam(); }
    juce::Colour palette(const char* id) const { return editor().getColor(id); }
    dvfx::LookNFeel& lookAndFeel() const { return *dvfx::PluginEditor::getSharedLookAndFeel(); }
};

// The product editor at 200 %, in the scheme of the parameter ("bright" or "dark"). Menus left
// open are dismissed before the editor closes.
class ScaledEditorFixture : public EditorFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        closeEditor();
        if (juce::String(GetParam()) == "dark")
        {
            ASSERT_TRUE(installDarkScheme());
            globalParams().setProperty(dvfx::ids::guicolorscheme, "dark", nullptr);
        }
        globalParams().setProperty(dvfx::ids::guiscale, 200.0, nullptr);
        openEditor();
        ASSERT_TRUE(pumpUntil([this] {
            return editor().getPeer() != nullptr && editor().getPeer()->getBounds().getWidth() == 2 * fenwarpGUI::designWidth;
        }));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump(50);
        EditorFixture::TearDown();
    }

    juce::String scheme() const { return GetParam(); }
    juce::Colour palette(const char* id) const { return content().getColor(id); }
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

// Whether two pictures of one size are the same pixel for pixel.
inline bool samePicture(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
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

// Pictures are drawn magnified by this, so that half pixels of the drawing are whole pixels.
inline constexpr float zoom = 4.0f;

// The pixel of a picture drawn at `zoom`, at a point given in units.
inline juce::Colour pixelAt(const juce::Image& image, float x, float y)
{
    return colourAt(image, (int) std::floor(x * zoom), (int) std::floor(y * zoom));
}

inline int distance(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue())
           + std::abs(a.getAlpha() - b.getAlpha());
}

// The colour of the pixel that differs most from `background`.
inline juce::Colour mostDifferentFrom(const juce::Image& image, juce::Colour background)
{
    juce::Colour best = background;
    int bestDistance = -1;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour(x, y);
            if (const int d = distance(c, background); d > bestDistance)
            {
                best = c;
                bestDistance = d;
            }
        }
    return best;
}

// The bounds of what is drawn on a plain `background`: the pixels at least half as different
// from it as the most different one.
inline juce::Rectangle<int> inkOn(const juce::Image& image, juce::Colour background)
{
    const int threshold = distance(mostDifferentFrom(image, background), background) / 2;
    return boundsWhere(image, [&](juce::Colour p) { return distance(p, background) > threshold; });
}

inline ::testing::AssertionResult sameColour(juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    if (closeColours(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString(true) << ", expected "
                                         << expected.toDisplayString(true);
}

} // namespace fwtest::gui
