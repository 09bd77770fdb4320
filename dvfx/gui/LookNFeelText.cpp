// The look and feel of scroll bars, text editors, labels, slider text boxes, tree views, the file
// browser's folder picture, table headers and call-out boxes.

#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/LookNFeel.h"
#include "dvfx/gui/PluginComponent.h"

namespace dvfx
{

void LookNFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                              bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool mouseDown)
{
    // No thumb size means there is nothing to scroll, and the bar stays empty; no track is drawn
    // in any case.
    if (thumbSize <= 0)
        return;

    // A quarter of the bar's thickness is left free on each side, and the same amount at both ends
    // of the thumb. A vertical bar 12 wide with a thumb of 100 shows a bar 6 wide and 94 long.
    const float inset = 0.25f * (float) (vertical ? width : height);
    const auto thumb = vertical ? juce::Rectangle<float>((float) x + inset, (float) thumbStart + inset,
                                                         (float) width - 2.0f * inset, (float) thumbSize - 2.0f * inset)
                                : juce::Rectangle<float>((float) thumbStart + inset, (float) y + inset,
                                                         (float) thumbSize - 2.0f * inset, (float) height - 2.0f * inset);
    const float thickness = vertical ? thumb.getWidth() : thumb.getHeight();
    const float length = vertical ? thumb.getHeight() : thumb.getWidth();
    // The inset can use up a very short thumb, and a rectangle of negative length must not be
    // drawn.
    if (length <= 0.0f)
        return;

    auto colour = bar.isColourSpecified(juce::ScrollBar::thumbColourId) ? bar.findColour(juce::ScrollBar::thumbColourId)
                                                                        : findColorFor(&bar, "scrollbarinternal");
    // The result is capped at fully opaque, so hovering strengthens only a thumb colour that is
    // partly transparent.
    if (mouseOver || mouseDown)
        colour = colour.withMultipliedAlpha(1.5f);

    g.setColour(colour);
    // Half the shorter side as radius gives round ends and stays valid when the thumb is shorter
    // than it is thick.
    g.fillRoundedRectangle(thumb, std::min(thickness, length) * 0.5f);
}

void LookNFeel::fillTextEditorBackground(juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    // These colours are written to the editor on every paint, so its outline and selection follow
    // the theme. A colour set elsewhere under either of the two ids is overwritten the next time
    // the background is drawn.
    const auto selection = findColorFor(&editor, "selectionmain");
    editor.setColour(juce::TextEditor::focusedOutlineColourId, selection);
    editor.setColour(juce::TextEditor::highlightColourId, selection);
    g.fillAll(editor.findColour(juce::TextEditor::backgroundColourId));
}

const juce::Drawable* LookNFeel::getDefaultFolderImage()
{
    // The picture is built on the first call and kept in folderImage. Callers get a plain pointer
    // that stays owned by this object, so they must neither delete it nor use it after the look
    // and feel is gone.
    if (folderImage == nullptr)
    {
        // The shape is 20 by 16 units, with a raised tab at the top left that slopes down between
        // 6 and 8.
        juce::Path outline;
        outline.startNewSubPath(0.0f, 0.0f);
        outline.lineTo(6.0f, 0.0f);
        outline.lineTo(8.0f, 2.0f);
        outline.lineTo(20.0f, 2.0f);
        outline.lineTo(20.0f, 16.0f);
        outline.lineTo(0.0f, 16.0f);
        outline.closeSubPath();

        auto picture = std::make_unique<juce::DrawablePath>();
        picture->setPath(outline.createPathWithRoundedCorners(1.0f));
        picture->setFill(juce::Colours::black);
        folderImage = std::move(picture);
    }
    return folderImage.get();
}

void LookNFeel::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                         juce::Colour backgroundColour, bool isOpen, bool mouseOver)
{
    juce::Path triangle;
    // Both triangles are drawn in a unit square, pointing down when open and right when closed.
    // Only their proportions matter, since the transform at the end gives them their size.
    if (isOpen)
        triangle.addTriangle(0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle(0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    // Black is used on light backgrounds and white on dark ones, and the mouse over the box makes
    // either more opaque.
    if (backgroundColour.getPerceivedBrightness() >= 0.5f)
        g.setColour(juce::Colours::black.withAlpha((juce::uint8) (mouseOver ? 153 : 102)));
    else
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) (mouseOver ? 204 : 153)));

    const float w = std::max(0.0f, area.getWidth());
    const float left = std::min(2.0f, w);
    const float h = area.getHeight();
    // The triangle goes into the middle half of the height, after a gap of 2 pixels on the left.
    // An area of 16 by 20 at the origin gives a target of 14 by 10 at (2, 5). The limits keep the
    // sizes from going negative in a tiny area.
    const juce::Rectangle<float> target(area.getX() + left, area.getY() + h * 0.25f, w - left, std::max(0.0f, h * 0.5f));
    g.fillPath(triangle, triangle.getTransformToScaleToFit(target, true));
}

juce::Font LookNFeel::getLabelFont(juce::Label& label)
{
    const auto font = label.getFont();
    // Small bold text is spaced out by 3%. A font that already has spacing of its own is left
    // alone, as is any font of 22 or more. Bold is recognised by the style name, so a style named
    // otherwise is not affected.
    if (font.getTypefaceStyle().contains("Bold") && font.getHeight() < 22.0f && font.getExtraKerningFactor() == 0.0f)
        return font.withExtraKerningFactor(0.03f);
    return font;
}

void LookNFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));

    // During editing the label's text editor shows the text, so drawing it here as well would put
    // it on screen twice.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont(label);
        g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
        g.setFont(font);

        const auto textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
        // The line limit is the number of whole lines that fit, and at least one: an area 45 high
        // with a font of 14 allows 3. Text that is still too wide is squeezed down to the label's
        // minimum scale.
        g.drawFittedText(applyLigatures(label.getText()), textArea, label.getJustificationType(),
                         std::max(1, (int) ((float) textArea.getHeight() / font.getHeight())),
                         label.getMinimumHorizontalScale());

        g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }

    g.drawRect(label.getLocalBounds());
}

juce::Label* LookNFeel::createSliderTextBox(juce::Slider& slider)
{
    // The base class creates and sets up the label, and only its font is changed here. The slider
    // that asked for it takes ownership.
    auto* box = juce::LookAndFeel_V2::createSliderTextBox(slider);
    box->setFont(juce::Font(13.0f));
    return box;
}

void LookNFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll(findColorFor(&header, "backgroundtop"));
    // The columns are drawn next, in this colour.
    g.setColour(findColorFor(&header, "textmain"));
}

// No colour is set here: the text takes the one drawTableHeaderBackground leaves in the graphics
// context, so that method has to run first.
void LookNFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                      int, int width, int height, bool, bool, int)
{
    g.setFont(juce::Font(13.0f, juce::Font::bold));
    // The text keeps 4 pixels free on either side and ends in an ellipsis when the column is too
    // narrow.
    g.drawText(applyLigatures(columnName), juce::Rectangle<int>(4, 0, width - 8, height),
               juce::Justification::centredLeft, true);
}

void LookNFeel::drawCallOutBoxBackground(juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    g.setColour(box.findColour(calloutBackgroundColourId));
    g.fillPath(path);
    // The fixed alpha of 153, or 60%, replaces any transparency in the outline colour itself.
    g.setColour(box.findColour(calloutOutlineColourId).withAlpha((juce::uint8) 153));
    g.strokePath(path, juce::PathStrokeType(0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace dvfx
