#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace dvfx
{

// The one look and feel of every editor of the process. The first editor creates it and installs
// it as JUCE's default, the last one removes and releases it (see PluginEditor), so every
// component, popup menu, tooltip and call-out box shown meanwhile draws through it.
//
// It serves the two compiled-in faces of the family "Lomira" to every font of that family and to
// every font that names no typeface (the Bold face when the font's style contains "Bold"), sets a
// few JUCE colours, switches to the system's alert windows, keeps fitted text from being squeezed
// (JUCE's process-wide minimum horizontal scale becomes 1) and uses thinner scroll bars and
// borderless popup menus. What it does not override is LookAndFeel_V3's.
//
// The drawing overrides take palette colours through findColorFor for the component drawn (none
// outside an editor: transparent black) and JUCE colour ids through the component's findColour;
// popup menus and tooltips, which have no editor above them, use this look and feel's own colours,
// which the editor sets from its palette. "Enabled" means the component and all its parents are.
// Buttons, tab bars and tooltips are drawn in LookNFeelButtons.cpp, popup menus and combo boxes in
// LookNFeelMenus.cpp, scroll bars, text editors, labels, trees, table headers and call-out boxes in
// LookNFeelText.cpp.
class LookNFeel : public juce::LookAndFeel_V3, public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LookNFeel>;

    // Colour ids of this look and feel, used like JUCE's own ids.
    enum ColourIds
    {
        calloutBackgroundColourId = 0x70000000,
        calloutOutlineColourId = 0x70000001,
        tooltipBackgroundColourId = 0x70000002,
        tooltipTextColourId = 0x70000003
    };

    LookNFeel();
    ~LookNFeel() override;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    int getDefaultScrollbarWidth() override { return 16; }
    int getScrollbarButtonSize(juce::ScrollBar&) override { return 10; }
    int getMinimumScrollbarThumbSize(juce::ScrollBar&) override { return 20; }
    int getPopupMenuBorderSize() override { return 0; }

    //==============================================================================================
    // Buttons: rounded (corner 4, square where connected), inset by the mouse state; down or on
    // filled with "selectionmain" (or the button's own on-colour, "selectiondisabled" disabled).
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool mouseOver, bool buttonDown) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    int getTextButtonWidthToFitText(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool mouseOver, bool buttonDown) override;
    // A round box with a cross when on, the text beside it.
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

    // Tab bars: flat tabs, the front one in "backgroundtop", the others in "backgroundmiddle".
    int getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth) override;
    juce::Rectangle<int> getTabButtonExtraComponentBounds(const juce::TabBarButton& button, juce::Rectangle<int>& textArea,
                                                          juce::Component& extraComponent) override;
    void drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool mouseOver, bool mouseDown) override;
    juce::Font getTabButtonFont(juce::TabBarButton& button, float height) override;
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar&, juce::Graphics&, int, int) override {}

    // Tooltips: a rounded box in tooltipBackgroundColourId; text between "**" marks is bold.
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    // A tooltip text as laid out for its box: at most 250 px wide, word-wrapped, left-aligned and
    // vertically centred, 13 px high, the pieces between "**" marks alternately plain and bold.
    static juce::TextLayout layoutTooltipText(const juce::String& text, juce::Colour colour);
    // A tab's trimmed text centred in `maxWidth` (unlimited height) in a font of 0.55 x `depth`,
    // underlined while the tab has the keyboard focus.
    static void layoutTabButtonText(juce::TabBarButton& button, float maxWidth, float depth, juce::Colour colour,
                                    juce::TextLayout& layout);

    //==============================================================================================
    // Popup menus, drawn with this look and feel's own PopupMenu colours. A menu shown inside a
    // parent component gets rounded corners and a thin outline; a menu window is filled edge to edge.
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                            const juce::PopupMenu::Options& options) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;

    // Combo boxes: a rounded box with the up-and-down arrows icon.
    void drawComboBox(juce::Graphics& g, int width, int height, bool buttonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

    //==============================================================================================
    // Scroll bars: only a fully rounded thumb in "scrollbarinternal" (or the bar's own thumb colour),
    // stronger under the mouse.
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                       int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    // Also gives the editor the palette's "selectionmain" as its focus outline and highlight.
    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    const juce::Drawable* getDefaultFolderImage() override;
    // A filled triangle pointing right (closed) or down (open).
    void drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                  bool isOpen, bool mouseOver) override;
    void drawLabel(juce::Graphics& g, juce::Label& label) override;
    // The label's font; a bold one under 22 px without extra kerning gets the kerning 0.03.
    juce::Font getLabelFont(juce::Label& label) override;
    juce::Label* createSliderTextBox(juce::Slider& slider) override;
    void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                               int columnId, int width, int height, bool mouseOver, bool mouseDown,
                               int columnFlags) override;
    // The box's path in calloutBackgroundColourId, outlined in calloutOutlineColourId; no shadow.
    void drawCallOutBoxBackground(juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                  juce::Image& cachedImage) override;

    // The compiled-in faces (null when one could not be read).
    const juce::Typeface::Ptr& getRegularTypeface() const noexcept { return regularTypeface; }
    const juce::Typeface::Ptr& getBoldTypeface() const noexcept { return boldTypeface; }

private:
    // The file browser's folder picture, made on first request.
    std::unique_ptr<juce::Drawable> folderImage;
    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr boldTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LookNFeel)
};

} // namespace dvfx
