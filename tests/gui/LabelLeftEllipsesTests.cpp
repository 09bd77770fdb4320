// The left-eliding label: a text too wide for it keeps its end behind "..", aligned right; a text
// that fits keeps the label's justification.

#include "dvfx/gui/LabelLeftEllipses.h"
#include "gui/support/BoundWidgetFixture.h"

namespace
{
using namespace fwtest::gui;

using LabelLeftEllipsesTest = BoundWidgetFixture;

const juce::String longPath = "/home/user/.config/Dovetronic/Fenwarp/Presets/Bass/Deep growl at dawn.fwrppreset";

TEST_F(LabelLeftEllipsesTest, ALongPathShowsItsEndBehindDots)
{
    const juce::Font font(15.0f);
    for (int width : { 120, 260 })
    {
        // Starts at the value the call must not leave, as does the flag set to true for the
        // fitting text below, so that the call has to write it either way.
        bool elided = false;
        const auto shown = dvfx::LabelLeftEllipses::textElidedLeft(font, longPath, width, elided);
        EXPECT_TRUE(elided) << width;
        // The two characters cut off next are the dots only if this holds, so the test stops
        // otherwise.
        ASSERT_TRUE(shown.startsWith("..")) << width;
        const auto end = shown.substring(2);
        EXPECT_TRUE(longPath.endsWith(end)) << width;
        EXPECT_LE(font.getStringWidthFloat(shown) + 0.5f, (float) width + 0.01f) << width;
        // The same end with one more character in front: if that fitted as well, the elision would
        // have cut too much. Half a pixel of slack is part of the width limit.
        const auto oneMore = longPath.substring(longPath.length() - end.length() - 1);
        EXPECT_GT(font.getStringWidthFloat(".." + oneMore) + 0.5f, (float) width) << width << ": the longest end that fits";
    }

    bool elided = true;
    EXPECT_EQ(dvfx::LabelLeftEllipses::textElidedLeft(font, "Init", 120, elided), "Init");
    EXPECT_FALSE(elided);
    EXPECT_EQ(dvfx::LabelLeftEllipses::textElidedLeft(font, "W", 6, elided), "W") << "nothing fits: unchanged";
    EXPECT_FALSE(elided);
}

TEST_F(LabelLeftEllipsesTest, DrawsTheEndAlignedRightAndShortTextsAsJustified)
{
    dvfx::LabelLeftEllipses label("preset", longPath);
    label.setJustificationType(juce::Justification::centredLeft);
    label.setColour(juce::Label::textColourId, juce::Colours::black);
    label.setColour(juce::Label::backgroundColourId, juce::Colours::white);
    label.setBorderSize(juce::BorderSize<int>(0, 4, 0, 4));
    addToEditor(label, { 20, 20, 200, 20 });
    // Finds the dark pixels, leaving out a frame of one pixel; the shift puts the result back into
    // the coordinates of the whole image.
    const auto ink = [](const juce::Image& image) {
        return boundsWhere(image.getClippedImage({ 1, 1, image.getWidth() - 2, image.getHeight() - 2 }),
                           [](juce::Colour c) { return c.getBrightness() < 0.5f; })
            .translated(1, 1);
    };

    for (int width : { 200, 320 })
    {
        label.setSize(width, 20);
        const auto image = render(label, 1.0f);
        keepImage(pictureInEditor(label, 2.0f), "label-left-ellipses-" + juce::String(width));
        const auto drawn = ink(image);
        // The justification is set to left, so ink at the right edge can only come from the
        // elision. At width 200 it has to reach 193 or further.
        EXPECT_GE(drawn.getRight(), width - 4 - 3) << width << ": the end at the right of the text area";
        EXPECT_GE(drawn.getX(), 4) << width << ": the start inside it";
    }

    label.setText("Init", juce::dontSendNotification);
    const auto drawn = ink(render(label, 1.0f));
    EXPECT_LE(drawn.getX(), 4 + 2) << "a name that fits keeps the label's own justification";
    EXPECT_LT(drawn.getRight(), 60);

    label.setEnabled(false);
    const auto image = render(label, 1.0f);
    // Antialiased edges are lighter, so the darkest pixel stands for the fully covered ones: black
    // at half alpha over white gives 0.5.
    const auto darkest = [&image] {
        float lowest = 1.0f;
        for (int y = 2; y < image.getHeight() - 2; ++y)
            for (int x = 2; x < image.getWidth() - 2; ++x)
                lowest = std::min(lowest, image.getPixelAt(x, y).getBrightness());
        return lowest;
    }();
    EXPECT_NEAR(darkest, 0.5f, 0.08f) << "a disabled label draws its text at half alpha";
}

} // namespace
