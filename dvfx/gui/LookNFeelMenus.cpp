// The look and feel of popup menus and combo boxes.

#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/LookNFeel.h"

#include <cmath>

namespace dvfx
{
namespace
{
// Used both to measure and to draw section headers. The extra letter spacing widens the text, so
// the two must share it or headers would not fit the width reserved for them.
juce::Font sectionHeaderFont()
{
    return makeRegularFont13().withExtraKerningFactor(0.03f);
}
} // namespace

//==================================================================================================
// Popup menus

juce::Font LookNFeel::getPopupMenuFont()
{
    // This is the largest size used. Measuring and drawing both shrink it when the items are too
    // low for it.
    return juce::Font(15.0f);
}

void LookNFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

void LookNFeel::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                                   const juce::PopupMenu::Options& options)
{
    // Without a parent component the menu sits in a desktop window of its own and gets a plain
    // square fill.
    if (options.getParentComponent() == nullptr)
    {
        drawPopupMenuBackground(g, width, height);
        return;
    }

    // Inside the editor the menu is a rounded panel with a thin outline.
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float) width, (float) height, 4.0f);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 153));
    // The inset of 0.21 is half the line's thickness, so the whole stroke stays inside the menu's
    // bounds.
    g.drawRoundedRectangle(0.21f, 0.21f, std::max(0.0f, (float) width - 0.42f), std::max(0.0f, (float) height - 0.42f),
                           4.0f, 0.42f);
}

void LookNFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                  bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                  const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                  const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // The line runs at half the item's height and stops 10 pixels short of either side. Its
        // alpha of 76 out of 255, about 30%, replaces the one in the text colour.
        const float y = (float) (area.getY() + area.getHeight() / 2);
        g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha((juce::uint8) 76));
        g.drawLine(10.0f, y, (float) area.getWidth() - 10.0f, y, 0.57f);
        return;
    }

    const auto colour = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
    auto r = area.reduced(1);

    // An inactive item under the mouse is drawn as if not highlighted, at half alpha. A
    // highlighted one takes the highlight text colour, even if the caller passed a colour of its
    // own. The colour chosen here then serves the tick, arrow, text and shortcut.
    if (isHighlighted && isActive)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle(r.toFloat(), 3.0f);
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(colour.withMultipliedAlpha(isActive ? 1.0f : 0.5f));
    }

    auto font = getPopupMenuFont();
    // The factor is 1 / 1.3, the counterpart of the 1.3 in getIdealPopupMenuItemSize. An item 13
    // pixels high gets a font of 10, while one of 20 allows 15.4 and keeps the full 15.
    const float maxFontHeight = (float) area.getHeight() * 0.7692308f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    // This column is cut off even with no icon or tick, so the texts of all items line up. An item
    // 22 high leaves 20 after the reduction, giving a column 25 wide and a 19 by 14 picture area.
    const auto iconArea = r.removeFromLeft(std::min(r.getWidth(), r.getHeight() * 5 / 4)).reduced(3).toFloat();
    // An icon takes the place of the tick, so a ticked item with an icon shows only the icon.
    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(iconArea, true));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the full menu font, not the shrunken one. Taking its strip off r
        // first keeps the text and shortcut from running under it.
        const float arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const float x = (float) r.removeFromRight((int) arrowHeight).getX();
        const float centre = (float) r.getCentreY();
        juce::Path arrow;
        arrow.addTriangle(x, centre - arrowHeight * 0.5f, x, centre + arrowHeight * 0.5f, x + arrowHeight * 0.6f, centre);
        g.fillPath(arrow);
    }

    r.removeFromRight(3);
    // Text and shortcut share the same rectangle, one set from the left and the other from the
    // right. Nothing here reserves space between them.
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont(font.withHeight(font.getHeight() * 0.75f).withHorizontalScale(0.95f));
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void LookNFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                           const juce::String& sectionName)
{
    g.setFont(sectionHeaderFont());
    g.setColour(findColour(juce::PopupMenu::headerTextColourId));
    // The text sits at the bottom of the upper 80% of the row, with 12 pixels free on the left and
    // 4 on the right. The upper case must match the measuring in getIdealPopupMenuItemSize, as
    // capitals are wider.
    g.drawFittedText(sectionName.toUpperCase(), area.getX() + 12, area.getY(), area.getWidth() - 16,
                     (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

void LookNFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                          int& idealWidth, int& idealHeight)
{
    // A separator takes half an item's height, so 24 gives 12; with no standard height it takes
    // 10.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    // A negative height is how a section header is told apart from an ordinary item, so this test
    // must come before the font is fitted below.
    if (standardMenuItemHeight < 0)
    {
        // A section header: JUCE's menu adds half the height and a quarter of the width to this.
        const auto font = sectionHeaderFont();
        const int h = (int) std::lround(font.getHeight() * 1.3f);
        const int width = h + (int) std::ceil(font.getStringWidthFloat(text.toUpperCase())) + h / 2;
        // Taking off a fifth cancels the quarter that is added later: a wanted width of 100 is
        // returned as 80, and 80 plus 20 is 100 again.
        idealWidth = width - width / 5;
        idealHeight = h;
        return;
    }

    auto font = getPopupMenuFont();
    if (standardMenuItemHeight >= 1 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight((float) standardMenuItemHeight / 1.3f);
    // With a standard height of 0 the item's height comes from the font instead, at 1.3 times its
    // size.
    const int h = standardMenuItemHeight >= 1 ? standardMenuItemHeight : (int) std::lround(font.getHeight() * 1.3f);
    idealHeight = h;
    // The two extra heights make room for the icon column that drawPopupMenuItem cuts off on the
    // left and for the submenu arrow on the right.
    idealWidth = (int) std::ceil(font.getStringWidthFloat(text)) + 2 * h;
}

//==================================================================================================
// Combo boxes

void LookNFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW,
                             int buttonH, juce::ComboBox& box)
{
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float) width, (float) height, 4.0f);

    // Only the arrows fade when the box is disabled; the background keeps its colour.
    const auto colour = box.findColour(juce::ComboBox::arrowColourId).withMultipliedAlpha(box.isEnabled() ? 1.0f : 0.3f);
    const auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    // The arrows fill the middle half of the button's width and the middle 60% of its height,
    // stretched to that shape whatever their own proportions. In a 20 by 20 button that is 10 by
    // 12.
    makeUpDownArrowsIcon(colour)->drawWithin(g, { bx + 0.25f * bw, by + 0.2f * bh, 0.5f * bw, 0.6f * bh },
                                             juce::RectanglePlacement::stretchToFit, 1.0f);
}

juce::Font LookNFeel::getComboBoxFont(juce::ComboBox& box)
{
    // Ninety percent of the height, up to 15: a box 10 high gets 9, a box 20 high gets 15.
    return juce::Font(std::min(15.0f, 0.9f * (float) box.getHeight()));
}

juce::Label* LookNFeel::createComboBoxTextBox(juce::ComboBox& box)
{
    // The combo box that asked for the label takes ownership of it.
    auto* label = new juce::Label({}, {});
    label->setBorderSize({ 2, 2, 2, 0 });
    // The label is a component of its own, so colours set on the box have to be copied to it to
    // show in the text.
    box.copyAllExplicitColoursTo(*label);
    return label;
}

void LookNFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The text gives up a square at the right for the arrows, less a few pixels: in a box of 100
    // by 20 the label is 83 wide and ends at 84.
    label.setBounds(1, 0, box.getWidth() - box.getHeight() + 3, box.getHeight());
    // The font depends on the box's height, so it is worked out again whenever the text is
    // positioned.
    const auto font = getComboBoxFont(box);
    if (label.getFont() != font)
        label.setFont(font);
}

} // namespace dvfx
