/*
 * Builds the settings overlay's widgets and keeps them in step with the editor's "globalparams"
 * tree, in both directions. The toggles are bound directly to tree properties, while the combo
 * boxes take a longer path: comboBoxChanged reads the choice, writeSetting stores it, and the
 * tree's callback leads to showProperty, which refreshes the box. The shown... members record what
 * showProperty last displayed, and comboBoxChanged compares against them before it writes. The
 * scheme box is completed in visibilityChanged, so the pane has to go through a visibility change
 * before that box shows the stored scheme.
 */
#include "product/editor/GlobalSettingsPane.h"

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/ColorPalette.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/PluginEditor.h"
#include "dvfx/platform/ShellOpen.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/editor/fenwarpGUI.h"

#include <cmath>
#include <filesystem>

namespace
{
namespace ids = dvfx::ids;

const juce::String makerName { "Dovetronic" };
const juce::String productName { "Fenwarp" };
// Used both in the title line and in the query of the update-check address, so the two report the
// same version.
const juce::String versionText { "1.2.7" };
const juce::String makerHost { "dovetronic.com" };
// Showing a scale and rewriting the list items must use this same character, because scale texts
// are compared as whole strings.
const juce::String thinSpace = juce::String::charToString((juce::juce_wchar) 0x2009);

// A stored number as the integer the widgets show (truncated; 0 for anything not finite).
int truncatedValue(const juce::var& value)
{
    // The limits are applied before the cast because converting a double outside the range of int
    // is undefined. Truncation goes towards zero: 112.5 gives 112 and -0.5 gives 0.
    const double v = value;
    return std::isfinite(v) ? (int) juce::jlimit(-1.0e9, 1.0e9, v) : 0;
}

// The number a typed or chosen combo text starts with (0 when it starts with none), clamped.
double leadingNumber(const juce::String& text, double low, double high)
{
    // Parsing stops at the first character that cannot belong to the number, so "125 %" gives 125.
    // Text without a number gives 0 and therefore ends at the low limit. The finite test is needed
    // because a NaN would pass through jlimit unchanged.
    const double v = text.getDoubleValue();
    return juce::jlimit(low, high, std::isfinite(v) ? v : 0.0);
}

void setFont(juce::Label& label, juce::Font font, juce::Justification justification)
{
    label.setFont(font);
    label.setJustificationType(justification);
    label.setEditable(false, false, false);
}

// A rectangle whose corners on one side are rounded (each corner one cubic curve with its control
// points at 0.45 of the corner size from its ends), the others square.
juce::Path halfRoundedRectangle(float x, float y, float w, float h, float cornerW, float cornerH, bool roundLeft)
{
    juce::Path p;
    // The four flags stand for top left, top right, bottom left and bottom right, so the
    // alternating pattern rounds both corners of one side.
    p.addRoundedRectangle(x, y, w, h, cornerW, cornerH, roundLeft, ! roundLeft, roundLeft, ! roundLeft);
    return p;
}
} // namespace

// The owner is dereferenced at once and must not be null. The order of the body matters: items are
// added before their spaces are replaced, the tree is fetched before anything is bound or shown,
// and the individual colours come after the general colouring.
GlobalSettingsPane::GlobalSettingsPane(fenwarpGUI* owner) : dvfx::PluginComponent(owner), editor(*owner)
{
    for (auto* child : std::initializer_list<juce::Component*> {
             &closeButton, &aboutLabel, &tooltipsToggle, &updateCheckButton, &manualButton, &globalHeader, &titleLabel,
             &websiteButton, &scaleCombo, &scaleLabel, &rateCombo, &rateLabel, &schemeCombo, &schemeLabel,
             &midiChannelCombo, &midiChannelLabel, &instanceHeader, &lfoSyncToggle, &cycleAllToggle })
        addAndMakeVisible(child);
    // The three toggles are not in this list because their clicks reach the tree through the Value
    // bindings made further down.
    for (auto* button : std::initializer_list<juce::Button*> { &closeButton, &updateCheckButton, &manualButton, &websiteButton })
        button->addListener(this);
    for (auto* box : std::initializer_list<juce::ComboBox*> { &scaleCombo, &rateCombo, &schemeCombo, &midiChannelCombo })
        box->addListener(this);

    closeButton.setImages(dvfx::makeCrossIcon(editor.getColor("buttoncontent")).get());
    closeButton.setIconMargin(1.0f);

    tooltipsToggle.setTooltip("Display tooltips on many controls after hovering with the mouse pointer for a while.");
    updateCheckButton.setTooltip("Launch your default browser to check online for updates to the plugin.");
    manualButton.setTooltip("Open the Fenwarp manual in the default PDF reader.");
    websiteButton.setTooltip("Open the Dovetronic home page in your default browser.");
    const juce::String scaleTip = "The scale at which to draw the user interface. On windows, tweaking this setting helps "
                                  "to work around scaling problems in various hosts. Changing the scale might lead to a "
                                  "bad window size. In that case reopen the plugin editor window. ";
    const juce::String rateTip = "The number of interface redraws per second. A slow computer might not be able to reach "
                                 "high rates. High refresh rates will only work well with small host audio buffer sizes.";
    const juce::String schemeTip = "Choose the dark or bright color scheme. Advanced users can create their own custom "
                                   "scheme as explained in the manual.";
    const juce::String midiTip = "The midi channel to react to.";
    scaleCombo.setTooltip(scaleTip);
    scaleLabel.setTooltip(scaleTip);
    rateCombo.setTooltip(rateTip);
    rateLabel.setTooltip(rateTip);
    schemeCombo.setTooltip(schemeTip);
    schemeLabel.setTooltip(schemeTip);
    midiChannelCombo.setTooltip(midiTip);
    midiChannelLabel.setTooltip(midiTip);
    lfoSyncToggle.setTooltip("Sync LFO position to the global host timeline.\n\nThis makes LFOs recalculate their "
                             "position every time the host time jumps.\n\n**Note:** Some hosts might not send accurate "
                             "time information.");
    cycleAllToggle.setTooltip("Make the preset cycle buttons go through the entire preset folder structure instead of "
                              "cycling inside the current folder.");

    // Item ids start at 1 because JUCE reserves id 0 for "nothing selected".
    scaleCombo.addItemList({ "50 %", "75 %", "100 %", "125 %", "150 %", "200 %" }, 1);
    rateCombo.addItemList({ "20", "30", "60" }, 1);
    // A starting list only: visibilityChanged passes this box to the palette, if there is one.
    schemeCombo.addItemList({ "bright", "dark" }, 1);
    // "all" sits at index 0, so the index of an item equals its channel number, and that index is
    // what gets stored. Channel 10, for example, has index 10 but id 11. Inserting or reordering
    // items would change the meaning of stored settings.
    juce::StringArray channels { "all" };
    for (int channel = 1; channel <= 16; ++channel)
        channels.add(juce::String(channel));
    midiChannelCombo.addItemList(channels, 1);
    for (auto* box : std::initializer_list<juce::ComboBox*> { &scaleCombo, &rateCombo, &schemeCombo, &midiChannelCombo })
        box->setTextWhenNoChoicesAvailable("(no choices)");
    // Only scale and rate accept typed numbers. The entries in their lists are suggestions, and
    // comboBoxChanged limits whatever is typed.
    scaleCombo.setEditableText(true);
    rateCombo.setEditableText(true);

    titleLabel.setText(makerName + " " + productName + " " + versionText, juce::dontSendNotification);
    aboutLabel.setText(editor.getBuildInfoText() + "\n"
                           + juce::String::charToString((juce::juce_wchar) 0x00A9) + " " + makerName + ", " + makerHost
                           + "\n\ncode & design\nJonas Velde\n\npresets by\nMirela Sand",
                       juce::dontSendNotification);

    setFont(titleLabel, juce::Font(16.0f, juce::Font::bold), juce::Justification::centred);
    setFont(aboutLabel, juce::Font(juce::Font::getDefaultSansSerifFontName(), "Regular", 14.0f),
            juce::Justification::centredTop);
    for (auto* header : { &globalHeader, &instanceHeader })
        setFont(*header, juce::Font(14.0f).withExtraKerningFactor(0.03f), juce::Justification::centredLeft);
    for (auto* label : { &scaleLabel, &rateLabel, &schemeLabel, &midiChannelLabel })
        setFont(*label, juce::Font(14.0f), juce::Justification::centredRight);

    // Changing the size calls resized() straight away, which places the children.
    setSize(paneWidth, paneHeight);
    // The area outside the rounded corners is not painted, so the parent has to be drawn behind
    // the pane.
    setOpaque(false);

    // Done before the first showProperty, so that the text shown for a listed scale matches its
    // item exactly. The rate items contain no spaces and stay as they are.
    useThinSpaces(scaleCombo);
    useThinSpaces(rateCombo);

    globals = editor.getTreeChild(ids::globalparams);
    globals.addListener(this);

    auto* undo = &editor.getUndoManager();
    // Binding works both ways: a click sets the property through the undo manager, and a change of
    // the property, including an undo, updates the toggle. The final false lets the Value report
    // tree changes asynchronously.
    tooltipsToggle.getToggleStateValue().referTo(globals.getPropertyAsValue(ids::tooltips, undo, false));
    cycleAllToggle.getToggleStateValue().referTo(globals.getPropertyAsValue(ids::cycleallpresets, undo, false));
    lfoSyncToggle.getToggleStateValue().referTo(globals.getPropertyAsValue(ids::hosttimesync, undo, false));

    // The listener reports later changes only, so the current values have to be fetched once here.
    // The scheme is left to visibilityChanged.
    showProperty(ids::guiscale);
    showProperty(ids::guirate);
    showProperty(ids::midich);

    applyColorsToChildren(*this);
    // These individual colours follow the general pass so that it cannot replace them.
    closeButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    titleLabel.setColour(juce::Label::textColourId, getColor("buttoncontent"));
    aboutLabel.setColour(juce::Label::textColourId, getColor("buttoncontent"));
    for (auto* button : { &updateCheckButton, &manualButton, &websiteButton })
    {
        button->setColour(juce::TextButton::buttonColourId, getColor("backgroundtop"));
        button->setColour(juce::TextButton::textColourOffId, getColor("textmain"));
        button->setColour(juce::TextButton::textColourOnId, getColor("textmain"));
    }
    for (auto* toggle : { &tooltipsToggle, &lfoSyncToggle, &cycleAllToggle })
    {
        toggle->setColour(juce::ToggleButton::textColourId, getColor("textmain"));
        toggle->setColour(juce::TextButton::buttonColourId, getColor("backgroundtopmost"));
    }
}

GlobalSettingsPane::~GlobalSettingsPane()
{
    globals.removeListener(this);
    // Pointing each toggle at a fresh Value ends its link to the tree, so nothing that happens to
    // the widget during destruction can reach the settings.
    for (auto* toggle : { &tooltipsToggle, &lfoSyncToggle, &cycleAllToggle })
        toggle->getToggleStateValue().referTo(juce::Value());
}

juce::String GlobalSettingsPane::getWebsiteAddress()
{
    return "https://" + makerHost + "/";
}

juce::String GlobalSettingsPane::getUpdateCheckAddress()
{
    return "https://" + makerHost + "/fenwarp/updatecheck.php?v=" + versionText;
}

juce::File GlobalSettingsPane::getManualFile()
{
    const auto folder = dvfx::getDataFolder();
    // An empty data folder is passed on as an empty File, which openManual tests for before it
    // looks at the disk.
    return folder == juce::File() ? juce::File() : folder.getChildFile("Fenwarp Manual.pdf");
}

void GlobalSettingsPane::useThinSpaces(juce::ComboBox& box)
{
    // Only the texts change, so a selection held by id stays valid. A second run finds no ordinary
    // spaces and changes nothing.
    for (int i = 0; i < box.getNumItems(); ++i)
        box.changeItemText(box.getItemId(i), box.getItemText(i).replace(" ", thinSpace));
}

void GlobalSettingsPane::visibilityChanged()
{
    // Runs on hiding as well as on showing. The stored scheme is shown after the list is filled,
    // so the box ends up with it whatever the filling did to its text. Without a palette the box
    // keeps its starting list and no scheme is shown here.
    if (auto* palette = editor.getPalette())
    {
        palette->fillSchemeComboBox(schemeCombo);
        showProperty(ids::guicolorscheme);
    }
}

void GlobalSettingsPane::paint(juce::Graphics& g)
{
    // Everything is inset by half the line width, because a stroke is centred on its path: with a
    // 0.87 line the path starts at 0.435 and the outer edge of the stroke falls on 0.
    constexpr float t = 0.87f, i = t / 2.0f;
    const float w = (float) getWidth(), h = (float) getHeight();
    const float innerW = std::max(w - t, 0.0f), innerH = std::max(h - t, 0.0f);
    // Keeps the corner height within half the pane's height. At 222 high the limit is about 110.6,
    // so the radius stays 6.
    const float r = std::min(innerH / 2.0f, 6.0f);

    g.setColour(getColor("backgroundtopmost"));
    g.fillPath(halfRoundedRectangle(i, i, 242.0f - i, innerH, 6.0f, r, true));
    g.setColour(getColor("backgroundtop"));
    // The right part starts at 240 and covers the last two pixels of the left part, which reaches
    // 242, so no gap can show between them. Its width takes it to w - 0.435: at 420 wide, 240 +
    // 179.565 = 419.565. The outline is drawn last, over both fills.
    g.fillPath(halfRoundedRectangle(240.0f, i, innerW - 239.565f, innerH, 6.0f, 6.0f, false));
    g.setColour(getColor("backgroundbottommost"));
    g.drawRoundedRectangle(i, i, innerW, innerH, 6.0f, t);
}

void GlobalSettingsPane::resized()
{
    // The left column is placed from the left edge, its buttons from the bottom, and the settings
    // column from the right edge. The setting labels end at w - 78, exactly where their combo
    // boxes begin, so a change to one x position or width needs a matching change in the other.
    const int w = getWidth(), h = getHeight();
    titleLabel.setBounds(2, 8, 246, 25);
    aboutLabel.setBounds(2, 35, 238, h - 86);
    manualButton.setBounds(68, h - 54, 104, 18);
    websiteButton.setBounds(13, h - 30, 104, 18);
    updateCheckButton.setBounds(123, h - 30, 104, 18);
    closeButton.setBounds(w - 24, 4, 20, 20);
    instanceHeader.setBounds(w - 174, 13, 140, 17);
    midiChannelLabel.setBounds(w - 174, 34, 96, 17);
    midiChannelCombo.setBounds(w - 78, 34, 64, 17);
    globalHeader.setBounds(w - 174, 61, 140, 17);
    tooltipsToggle.setBounds(w - 150, 82, 119, 18);
    lfoSyncToggle.setBounds(w - 150, 102, 130, 18);
    cycleAllToggle.setBounds(w - 150, 122, 130, 18);
    scaleLabel.setBounds(w - 148, 148, 70, 17);
    scaleCombo.setBounds(w - 78, 148, 64, 17);
    rateLabel.setBounds(w - 173, 170, 95, 17);
    rateCombo.setBounds(w - 78, 170, 64, 17);
    schemeLabel.setBounds(w - 173, 192, 95, 17);
    schemeCombo.setBounds(w - 78, 192, 64, 17);
}

void GlobalSettingsPane::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // A ValueTree listener also hears changes in subtrees. The comparison tests for the same
    // underlying node, so a property of the same name in a child tree is ignored.
    if (tree == globals)
        showProperty(property);
}

void GlobalSettingsPane::showText(juce::ComboBox& box, const juce::String& text)
{
    // JUCE selects the item whose text equals this one. If there is none, the text stands in the
    // box with no item selected.
    box.setText(text, juce::dontSendNotification);
}

void GlobalSettingsPane::showProperty(const juce::Identifier& property)
{
    // Properties without a branch here, such as those behind the toggles, are ignored. In each
    // branch the shown value is recorded before the box is updated, so a change notice that
    // arrives later compares equal.
    const auto value = globals.getProperty(property);
    if (property == ids::guiscale)
    {
        shownScale = juce::String(truncatedValue(value)) + thinSpace + "%";
        showText(scaleCombo, shownScale);
    }
    else if (property == ids::guirate)
    {
        shownRate = juce::String(truncatedValue(value));
        showText(rateCombo, shownRate);
    }
    else if (property == ids::guicolorscheme)
    {
        shownScheme = value.toString();
        showText(schemeCombo, shownScheme);
    }
    else if (property == ids::midich)
    {
        const auto& range = dvfx::pr::midiChannel;
        // The limited number is used directly as an item index, so the limits of the range must
        // agree with the channel list built in the constructor.
        shownMidiChannel = juce::jlimit((int) range.getMinimum(), (int) range.getMaximum(), truncatedValue(value));
        midiChannelCombo.setSelectedItemIndex(shownMidiChannel, juce::dontSendNotification);
    }
}

void GlobalSettingsPane::writeSetting(const juce::Identifier& property, const juce::var& value)
{
    // When the value differs from the stored one, this call already runs showProperty through the
    // tree listener. When it is equal, no callback comes.
    globals.setProperty(property, value, &editor.getUndoManager());
    // A typed value that the limits changed, or one equal to the stored value, leaves the typed
    // text in the box: show what is stored.
    showProperty(property);
}

void GlobalSettingsPane::comboBoxChanged(juce::ComboBox* box)
{
    // The text is compared, not the number: a stored 112.5 is shown as 112 %, and leaving that
    // text alone writes nothing, so the fraction survives. Typing 600 stores 500, and the box then
    // shows 500 %.
    if (box == &scaleCombo && scaleCombo.getText() != shownScale)
        writeSetting(ids::guiscale, leadingNumber(scaleCombo.getText(), 25.0, 500.0));
    else if (box == &rateCombo && rateCombo.getText() != shownRate)
        writeSetting(ids::guirate, leadingNumber(rateCombo.getText(), 1.0, 250.0));
    else if (box == &schemeCombo && schemeCombo.getText() != shownScheme)
        writeSetting(ids::guicolorscheme, schemeCombo.getText());
    else if (box == &midiChannelCombo)
        if (const int index = midiChannelCombo.getSelectedItemIndex(); index >= 0 && index != shownMidiChannel)
            writeSetting(ids::midich, index);
}

void GlobalSettingsPane::buttonClicked(juce::Button* button)
{
    if (button == &closeButton)
    {
        // The owner is looked up while the pane still has a parent chain. The pane must outlive
        // closeSettingsOverlay, since the lines below still use it, and the parent is fetched anew
        // because that call may have detached the pane.
        if (auto* owner = findParentComponentOfClass<dvfx::PluginEditor>())
            owner->closeSettingsOverlay();
        // Hidden as well as removed, so that the next showing is a visibility change again (it
        // refreshes the scheme list).
        if (auto* parent = getParentComponent())
            parent->removeChildComponent(this);
        setVisible(false);
    }
    else if (button == &updateCheckButton)
    {
        dvfx::platform::openWebAddress(getUpdateCheckAddress());
    }
    else if (button == &websiteButton)
    {
        dvfx::platform::openWebAddress(getWebsiteAddress());
    }
    else if (button == &manualButton)
    {
        openManual();
    }
}

void GlobalSettingsPane::openManual()
{
    const auto manual = getManualFile();
    std::error_code error;
    // The tests run from left to right, so the disk is not touched for an empty path or a wrong
    // extension. With the error code argument, a failed lookup gives false instead of throwing.
    const bool usable = manual != juce::File() && manual.hasFileExtension("pdf")
                        && std::filesystem::is_regular_file(manual.getFullPathName().toStdString(), error);
    if (usable)
    {
        dvfx::platform::openWithDefaultHandler(manual);
        return;
    }
    // Returns at once without waiting for the user. The null callback means that closing the box
    // triggers nothing further.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::WarningIcon)
                                     .withTitle("Manual pdf file not found.")
                                     .withMessage("Please run the Fenwarp installer again to re-install the manual pdf "
                                                  "to the right location.")
                                     .withButton(" OK ")
                                     .withAssociatedComponent(this),
                                 nullptr);
}
