/*
 * One panel edits whichever of three filter bands is shown, by rebinding the same four knobs and
 * two lists instead of keeping a set per band. A tab click is written to "visibletab"; its
 * callback marks that band as selected and calls showBand, which reads the type's flags from the
 * filter factory, picks the knob layout and refills the lists. Changes of type or position arrive
 * through filtersTreeChanged and lead back to showBand. The two lists restrict each other: the
 * type decides whether the inverted position is on offer, and that position decides which types
 * are.
 */
#include "product/views/FilterView.h"

#include "dvfx/dsp/FilterFactory.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

namespace
{
// Filter type flags the panel reads.
constexpr int hasBandwidth = 0x1;
constexpr int hasGain = 0x4;
constexpr int hasPoles = 0x20;
constexpr int evenPolesOnly = 0x40;
constexpr int hasSlope = 0x80;
constexpr int hiddenFromMenus = 0x8000;
constexpr int isToneStack = 0x1000000;
constexpr int allowedAtInvertedPosition = 0x4000000;

// Position 6 filters the input and puts the gain-inverted band at the output.
constexpr int invertedPosition = 6;
// The position list's order: dynamics b in (7) before the inverted position.
constexpr int positionOrder[] { 0, 1, 2, 3, 4, 5, 7, 6 };

// Host parameter indices of band i: 8i + 89 type, + 90 position, + 91 freq or bass, + 92 gain,
// + 93 bandwidth or middle, + 94 poles, + 95 slope or treble.
int parameterIndex(int band, int offset)
{
    // Bands are 8 indices apart: the frequency of band 1 is 8 * 1 + 89 + 2 = 99, and the slope of
    // band 2 is 16 + 89 + 6 = 111.
    return 8 * band + 89 + offset;
}

const juce::String positionText =
    "Filter band position: \n**input**: at the plugin input after input gain.\n**shaper-in**: before entering the "
    "shaper engine.\n**shaper-out**: after the shaping has been applied.\n**direct**: applied to the direct signal "
    "which bypasses the shaper engine.\n**output**: applied to the plugin output before the final gain.\n"
    "**dynamics-in**: applied between input and dynamics detection\n**in+ out-**: applied to the input and a "
    "gain-inverted version is applied to the output to emphasize/deemphasize where distortion takes place.";

const juce::String polesText =
    "The number of **poles** this filter band uses. The more poles, the more defined/steep the filter shape gets.\n"
    "**slope**: the varislope lowpass filters allow continuous slope adjustment in dB/octave.";

std::unique_ptr<juce::Label> makeLabel(const juce::String& text, float fontHeight)
{
    auto label = std::make_unique<juce::Label>("new label", text);
    label->setFont(juce::Font(fontHeight, juce::Font::plain));
    label->setJustificationType(juce::Justification::centred);
    label->setEditable(false, false, false);
    return label;
}

std::unique_ptr<dvfx::ComboBoxVT> makeList(const juce::String& nothingSelected)
{
    auto list = std::make_unique<dvfx::ComboBoxVT>("new combo box");
    list->setEditableText(false);
    list->setJustificationType(juce::Justification::centred);
    list->setTextWhenNothingSelected(nothingSelected);
    list->setTextWhenNoChoicesAvailable("(no choices)");
    // Replaced by showBand.
    list->addItem(nothingSelected, 1);
    return list;
}
} // namespace

FilterView::FilterView(dvfx::PluginEditor* e)
    : dvfx::PluginComponent(e), editor(e), tabGroup(std::make_unique<dvfx::RadioButtonsEnumHelperVT>())
{
    title = makeLabel("FILTER", 14.0f);
    title->setBounds(0, 1, 51, 21);
    addAndMakeVisible(*title);
    positionLabel = makeLabel("pos", 13.0f);
    positionLabel->setTooltip(positionText);
    addAndMakeVisible(*positionLabel);
    positionList = makeList("input");
    positionList->setTooltip(positionText);
    addAndMakeVisible(*positionList);

    // These are starting names for the four knob slots; showBand replaces the name and label text
    // to suit the band's type, so slot 0 may later read "bass".
    const char* knobNames[] { "freq", "gain", "bandwidth", "poles" };
    const char* labelTexts[] { "freq", "gain", "bw", "poles" };
    const juce::String knobTips[] { "The filter band center frequency.", "The filter band gain in decibels.",
                                    "The filter band width in octaves.", polesText };
    for (int k = 0; k < 4; ++k)
    {
        auto& knob = knobs[(size_t) k];
        knob = std::make_unique<dvfx::dvKnob2>(knobNames[k]);
        knob->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTooltip(knobTips[k]);
        knobLabels[(size_t) k] = makeLabel(labelTexts[k], 13.0f);
    }
    // Children in the order of their creation (which is their order in front of each other).
    for (int k = 0; k < 3; ++k)
    {
        addAndMakeVisible(*knobs[(size_t) k]);
        addAndMakeVisible(*knobLabels[(size_t) k]);
    }
    typeLabel = makeLabel("type", 13.0f);
    addAndMakeVisible(*typeLabel);
    typeList = makeList("peak");
    typeList->setTooltip("The type to use for this filter band. Consult the manual if you want to know more about "
                         "the various filter types.");
    addAndMakeVisible(*typeList);
    addAndMakeVisible(*knobs[3]);
    addAndMakeVisible(*knobLabels[3]);

    // One icon for the three enable buttons (each button keeps a copy).
    const auto powerIcon = dvfx::makePowerIcon(getColor("buttoncontent"));
    const juce::Rectangle<int> tabBounds[] { { 52, 0, 49, 22 }, { 101, 0, 49, 22 }, { 150, 0, 48, 22 } };
    const juce::Rectangle<int> enableBounds[] { { 74, 3, 16, 16 }, { 123, 3, 16, 16 }, { 172, 3, 16, 16 } };
    // The letter comes from the index, so band 2 is "C" in the tab text and in both tooltips.
    for (int i = 0; i < numBands; ++i)
    {
        const auto letter = juce::String::charToString((juce::juce_wchar) ('A' + i));
        auto& tab = tabs[(size_t) i];
        tab = std::make_unique<dvfx::dvStompleTabButton>("new button");
        tab->setButtonText(letter);
        tab->setTooltip("Display filter band " + letter + " controls.");
        tab->setTextOrientation(0);
        tab->setTextOffset(-8.0f, 0.0f);
        tab->setRadioGroupId(1);
        tab->setColour(juce::TextButton::buttonColourId, juce::Colours::white);
        tab->setBounds(tabBounds[i]);
        addAndMakeVisible(*tab);

        auto& enable = enableButtons[(size_t) i];
        // The button lies inside its tab's bounds (x 74 to 90 within 52 to 101 for band A). Adding
        // it after the tab puts it in front, so a click on it toggles the band and does not choose
        // the tab.
        enable = std::make_unique<dvfx::IconButtonVT>("Settings Button");
        enable->setButtonText("E");
        enable->setTooltip("Enable/disable filter band " + letter + ".");
        enable->setClickingTogglesState(true);
        enable->setImages(powerIcon.get());
        enable->setIconMargin(0.5f);
        enable->setBounds(enableBounds[i]);
        addAndMakeVisible(*enable);
    }

    auto* undoManager = getUndoManager();
    filters.setTree(getTreeChild(ids::filters), undoManager);

    for (int i = 0; i < numBands; ++i)
    {
        tabGroup->addButton(tabs[(size_t) i].get(), i);
        // A missing child gives an invalid tree; its enable button is then left unbound while its
        // tab still joins the group.
        const auto band = filters.getValueTree().getChild(i);
        if (band.isValid())
            enableButtons[(size_t) i]->attachToProperty(band, ids::enabled, undoManager);
    }

    // Runs resized(), which dereferences the labels, lists and knobs, so this has to follow their
    // creation.
    setSize(198, 125);

    // Lights the tab of the shown band.
    tabGroup->attachToProperty(filters.getValueTree(), ids::visibletab, undoManager);

    filters.addPropertyCallback(ids::visibletab, [this](const juce::var& value) { visibleTabChanged(value); });
    filters.onAnyPropertyChange = [this](juce::ValueTree& tree, juce::Identifier property) {
        filtersTreeChanged(tree, property);
    };

    applyColorsToChildren(*this);
    // Set after the general colour pass, so that pass cannot replace this background.
    for (auto& enable : enableButtons)
        enable->setColour(juce::DrawableButton::backgroundColourId, getColor("backgroundtopmost"));
}

FilterView::~FilterView()
{
    // Both callbacks capture this panel and reach its controls, so they are taken off before any
    // control is destroyed. The tab group goes next because it listens to the tabs.
    filters.onAnyPropertyChange = nullptr;
    filters.setPropertyCallback(ids::visibletab, {});
    tabGroup.reset();

    title.reset();
    positionLabel.reset();
    positionList.reset();
    for (int k = 0; k < 3; ++k)
    {
        knobs[(size_t) k].reset();
        knobLabels[(size_t) k].reset();
    }
    typeLabel.reset();
    typeList.reset();
    knobs[3].reset();
    knobLabels[3].reset();
    for (int i = 0; i < numBands; ++i)
    {
        tabs[(size_t) i].reset();
        enableButtons[(size_t) i].reset();
    }
}

int FilterView::flagsOfType(const juce::ValueTree& band)
{
    // A band without a type counts as type 0, and clampType brings a stored number into the
    // factory's range before the lookup. The result 0 on failure has no flag set, so showBand then
    // shows frequency alone and the inverted position is disabled.
    const auto* factory = editor != nullptr ? editor->getFilterFactory() : nullptr;
    if (factory == nullptr || factory->getNumTypes() == 0)
        return 0;
    const auto* prototype = factory->getPrototype(factory->clampType((int) band.getProperty(ids::type, 0)));
    return prototype != nullptr ? (int) prototype->getFlags() : 0;
}

void FilterView::showBand(int i, juce::ValueTree band)
{
    // The flags are read afresh on every call, so the layout below fits the band's current type
    // even when the same band is shown again.
    const int typeFlags = flagsOfType(band);
    auto* undoManager = getUndoManager();

    // What one knob slot shows and edits. The pointers refer to identifiers and ranges that
    // outlive the call; a null property marks a slot with nothing to bind.
    struct Layout
    {
        const char* label;
        const char* name;
        const juce::Identifier* property;
        const dvfx::ParameterRange* range;
        int parameterOffset;
        bool shown;
    };
    std::array<Layout, 4> layout;
    // Tone controls reuse the offsets of ordinary ones: bass has the index of frequency (2),
    // middle that of bandwidth (4) and treble that of slope (6). Gain keeps offset 3 but moves
    // from the second slot to the fourth.
    if ((typeFlags & isToneStack) != 0)
    {
        layout = { { { "bass", "bass", &ids::bass, &pr::toneControl, 2, true },
                     { "mid", "mid", &ids::middle, &pr::toneControl, 4, true },
                     { "treble", "treble", &ids::treble, &pr::toneControl, 6, true },
                     { "gain", "gain", &ids::gain, &pr::filterGain, 3, true } } };
    }
    else
    {
        layout[0] = { "freq", "freq", &ids::freq, &pr::filterFreq, 2, true };
        layout[1] = { "gain", "gain", &ids::gain, &pr::filterGain, 3, (typeFlags & hasGain) != 0 };
        layout[2] = { "bw", "bandwidth", &ids::bw, &pr::filterBandwidth, 4, (typeFlags & hasBandwidth) != 0 };
        // Poles are tested first, so a type with both flags gets the poles knob and no slope. The
        // even-only flag changes just the range, not the property or the host index.
        if ((typeFlags & hasPoles) != 0)
        {
            const dvfx::ParameterRange* poles = (typeFlags & evenPolesOnly) != 0 ? &pr::filterPolesEven : &pr::filterPoles;
            layout[3] = { "poles", "poles", &ids::poles, poles, 5, true };
        }
        else if ((typeFlags & hasSlope) != 0)
            layout[3] = { "slope", "slope", &ids::slope, &pr::filterSlope, 6, true };
        else
            layout[3] = { "-", nullptr, nullptr, nullptr, -1, false };
    }

    for (int k = 0; k < 4; ++k)
    {
        const auto& l = layout[(size_t) k];
        auto& knob = *knobs[(size_t) k];
        auto& label = *knobLabels[(size_t) k];
        label.setText(l.label, juce::dontSendNotification);
        label.setVisible(l.shown);
        knob.setVisible(l.shown);
        // Only the fourth slot can have no property. A gain or bandwidth knob hidden for lack of
        // its flag still goes on to be bound and tagged below.
        if (l.property == nullptr)
        {
            // Neither poles nor slope: the hidden knob keeps its binding.
            dvfx::setParameterId(knob, -1);
            continue;
        }
        knob.setName(l.name);
        // The binding is renewed on each call because the same knob serves different bands,
        // properties and ranges over time. The host index has to move with it: slot 0 is index 91
        // for band 0 and 107 for band 2.
        knob.attachWithParamRange(band, *l.property, l.range, undoManager);
        dvfx::setParameterId(knob, parameterIndex(i, l.parameterOffset));
    }

    // Worked out once here for the type list; the position list gets the type's flags instead, so
    // each list is limited by the value of the other.
    const bool atInvertedPosition = (int) band.getProperty(ids::position, 0) == invertedPosition;
    fillTypeList(i, band, atInvertedPosition);
    fillPositionList(i, band, typeFlags);
}

void FilterView::fillTypeList(int i, const juce::ValueTree& band, bool atInvertedPosition)
{
    auto& list = *typeList;
    list.clear(juce::dontSendNotification);
    list.addSectionHeading("Filter Bands");

    // Pairs compare by place first and by type number second, so types that share a place are
    // listed in the order of their numbers.
    std::vector<std::pair<int, int>> shown; // (menu place, type)
    const auto* factory = editor != nullptr ? editor->getFilterFactory() : nullptr;
    if (factory != nullptr)
        for (int type = 0; type < factory->getNumTypes(); ++type)
        {
            // A type beyond the end of menuOrder uses its own number as its place, so with five
            // entries type 7 gets place 7. A negative place keeps a type out of the menu, as the
            // hidden flag does.
            const int place = type < (int) factory->menuOrder.size() ? factory->menuOrder[(size_t) type] : type;
            if (place >= 0 && (factory->getPrototype(type)->getFlags() & hiddenFromMenus) == 0)
                shown.emplace_back(place, type);
        }
    std::stable_sort(shown.begin(), shown.end());

    bool toneHeadingAdded = false;
    // Without a factory the vector is empty, so the factory pointer is dereferenced here and in
    // the last loop only when it is valid.
    for (const auto& [place, type] : shown)
    {
        const auto* prototype = factory->getPrototype(type);
        // The heading is added once, before the first tone stack in menu order. Whatever sorts
        // after that point appears below it, so tone stacks need the last places to have the
        // heading to themselves.
        if ((prototype->getFlags() & isToneStack) != 0 && ! toneHeadingAdded)
        {
            list.addSectionHeading("Tone Controls");
            toneHeadingAdded = true;
        }
        list.addItemForValue(prototype->getName(), type, {});
    }

    // No range is passed: the values are the factory's type numbers, and the items were added from
    // the factory above.
    list.attachWithParamRange(band, ids::type, nullptr, getUndoManager());
    dvfx::setParameterId(list, parameterIndex(i, 0));

    // A band at the inverted position can only take a type allowed there.
    if (atInvertedPosition)
        for (const auto& [place, type] : shown)
            if ((factory->getPrototype(type)->getFlags() & allowedAtInvertedPosition) == 0)
                list.setItemEnabled(type + dvfx::ComboBoxVT::idOffset, false);
}

void FilterView::fillPositionList(int i, const juce::ValueTree& band, int typeFlags)
{
    auto& list = *positionList;
    // The range supplies names by position number, while the rows need the order of positionOrder.
    // The list is therefore bound first, then emptied and filled again.
    list.attachWithParamRange(band, ids::position, &pr::filterPosition, getUndoManager());
    dvfx::setParameterId(list, parameterIndex(i, 1));

    list.clear(juce::dontSendNotification);
    const auto& names = pr::filterPosition.getItems();
    // The array holds position numbers, not rows, so 7 is added before 6. The size check skips a
    // number that has no name: with seven names, 7 is left out and 6 still appears.
    for (const int position : positionOrder)
        if (position < (int) names.size())
            list.addItemForValue(names[(size_t) position], position, {});
    // Clearing the list dropped its selection, so the stored position is selected again. No
    // notification is sent, because this only mirrors the tree and is not a choice by the user.
    list.setSelectedId((int) band.getProperty(ids::position, 0) + dvfx::ComboBoxVT::idOffset, juce::dontSendNotification);

    // A band of a type not allowed at the inverted position cannot be moved there from here.
    if ((typeFlags & allowedAtInvertedPosition) == 0)
        list.setItemEnabled(invertedPosition + dvfx::ComboBoxVT::idOffset, false);
}

void FilterView::visibleTabChanged(const juce::var& value)
{
    // An unset value converts to 0 and shows the first band. For a number out of range getChild
    // gives an invalid tree: every band is deselected, none is selected, and showBand receives the
    // invalid tree.
    const int shown = (int) value;
    auto tree = filters.getValueTree();
    auto* undoManager = getUndoManager();
    // The other bands are cleared before the chosen one is set, so listeners do not see two bands
    // selected on the way. These writes also reach filtersTreeChanged, which ignores "selected".
    for (int k = 0; k < tree.getNumChildren(); ++k)
        if (k != shown)
            tree.getChild(k).setProperty(ids::selected, false, undoManager);
    auto band = tree.getChild(shown);
    if (band.isValid())
        band.setProperty(ids::selected, true, undoManager);
    showBand(shown, band);
}

void FilterView::filtersTreeChanged(juce::ValueTree& tree, juce::Identifier property)
{
    // The callback also hears changes on the "filters" node itself, such as "visibletab", which
    // has its own callback; only changes on a band pass.
    if (! tree.hasType(ids::filter))
        return;

    const int shown = (int) filters.getProperty(ids::visibletab);
    // Comparing two ValueTrees asks whether they refer to the same node, so two bands with equal
    // settings are not confused.
    const bool isShown = tree == filters.getValueTree().getChild(shown);
    if (property == ids::type)
    {
        if (isShown)
            showBand(shown, tree);
        // The frequency view rebuilds a selected band's handles for its new type when the band
        // is selected anew.
        if ((bool) tree.getProperty(ids::selected))
        {
            // A ValueTree notifies its listeners only when a value differs, so writing true over
            // true would do nothing; going through false yields two real changes. The null undo
            // manager keeps this pulse out of the undo history.
            tree.setProperty(ids::selected, false, nullptr);
            tree.setProperty(ids::selected, true, nullptr);
        }
    }
    else if (property == ids::position)
    {
        // The layout is renewed because the set of enabled types depends on whether the band is at
        // the inverted position. A hidden band needs nothing here, as showBand runs when its tab
        // is chosen.
        if (isShown)
            showBand(shown, tree);
    }
}

void FilterView::paint(juce::Graphics& g)
{
    g.setColour(getColor("backgroundtop"));
    // Backs the title like a chosen tab: it covers x -2 to 52, up to the left edge of the first
    // tab, and y -2 to 24.
    g.fillRect(-2.0f, -2.0f, 54.0f, 26.0f);

    for (const auto& tab : tabs)
    {
        if (! tab->getToggleState())
            continue;
        const auto b = tab->getBounds().toFloat();
        const float edge = std::min(b.getHeight(), 2.0f);
        // For a tab 22 high this is a strip from y 20 to 24, which covers the tab's last 2 pixels
        // and the 2 below it.
        g.fillRect(b.getX(), b.getBottom() - edge, b.getWidth(), std::max(edge + 2.0f, 0.0f));
    }

    // When the first tab is chosen, a bar from x 50 to 54 over the tab's full height covers the
    // boundary between the title's background and the tab.
    if (tabs[0]->getToggleState())
    {
        const auto b = tabs[0]->getBounds().toFloat();
        g.fillRect(b.getX() - 2.0f, b.getY(), std::min(b.getWidth(), 2.0f) + 2.0f, b.getHeight());
    }
}

void FilterView::resized()
{
    // At the panel's width of 198 the position list spans x 104 to 192, beside the type list at 6
    // to 96. The type list and knobs have fixed places, so another width would move the position
    // controls alone.
    const int w = getWidth();
    positionLabel->setBounds(w - 68, 23, 36, 20);
    positionList->setBounds(w - 94, 42, 88, 16);
    typeLabel->setBounds(30, 23, 42, 20);
    typeList->setBounds(6, 42, 90, 16);
    for (int k = 0; k < 4; ++k)
    {
        knobLabels[(size_t) k]->setBounds(50 * k, 63, 48, 20);
        knobs[(size_t) k]->setBounds(3 + 50 * k, 80, 42, 42);
    }
}
