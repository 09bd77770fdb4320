/*
 * A frequency graph is framed by two range sliders, four spectrum switches, a reset button and an
 * options button, most of them bound to nodes of the "analyzer" tree. The sliders and switches
 * write to that tree through the undo manager. This section listens to it as well, because the
 * layout depends on whether a spectrum is enabled: with none, the level slider disappears and the
 * graph takes its room. Reset writes the initial state's ranges into the nodes the sliders are
 * attached to.
 */
#include "product/views/FrequencySection.h"

#include "dvfx/core/PluginProcessor.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/views/FrequencyViewSettings.h"

namespace ids = dvfx::ids;

namespace
{
// Shared by resized() and the property listener, so both agree on which switches affect the
// layout. It holds addresses, which are valid even before the identifiers themselves have been
// constructed.
const juce::Identifier* const analyzerEnables[] { &ids::analyzerpreenabled, &ids::analyzerpostenabled,
                                                   &ids::analyzerdynaenabled, &ids::analyzerdynbenabled };
} // namespace

// The owner is dereferenced at once, so it must not be null.
FrequencySection::FrequencySection(dvfx::PluginEditor* owner)
    : dvfx::PluginComponent(owner), editor(*owner), view(owner)
{
    auto* undo = &editor.getUndoManager();

    view.setName("EQ Display");
    addAndMakeVisible(view);

    freqRangeSlider.setTooltip("Frequency spectrum frequency view range. Drag to adjust the viewed frequencies (Applied "
                               "to waveform spectrum and filter response curves).");
    freqRangeSlider.setRange(0.0, 1.0);
    freqRangeSlider.setSliderStyle(juce::Slider::TwoValueHorizontal);
    freqRangeSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible(freqRangeSlider);

    gainRangeSlider.setTooltip("Drag this slider to adjust the visible dB range of the waveform frequency spectrum.");
    gainRangeSlider.setRange(0.0, 1.0);
    gainRangeSlider.setSliderStyle(juce::Slider::TwoValueVertical);
    gainRangeSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible(gainRangeSlider);

    resetButton.setButtonText("r");
    resetButton.setTooltip("Reset the viewport to the values set up in the Init preset.");
    addAndMakeVisible(resetButton);
    optionsButton.setButtonText("=");
    optionsButton.setTooltip("Display additional spectrum analyzer options.");
    addAndMakeVisible(optionsButton);

    struct Toggle
    {
        dvfx::TextButtonVT& button;
        const char* text;
        const juce::Identifier& property;
        const char* tooltip;
    };
    // Used twice in this constructor: first for texts and tooltips, then, once analyzerTree is
    // set, to connect the buttons. The entries hold references to the member buttons, so copying
    // an entry would not copy a button.
    const Toggle toggles[] {
        { inButton, "in", ids::analyzerpreenabled, "Display the frequency spectrum of the plugin input." },
        { outButton, "out", ids::analyzerpostenabled, "Display the frequency spectrum of the plugin output." },
        { dynAButton, "dyna", ids::analyzerdynaenabled,
          "Display the frequency spectrum of the signal going into dynamics detection A.\n\nThis allows to check the "
          "work the filters are doing on the dynamics input and to see the frequency response of the sidechain if it "
          "is enabled using the **ext** button on the dynamics module." },
        { dynBButton, "dynb", ids::analyzerdynbenabled,
          "Display the frequency spectrum of the signal going into dynamics detection B. \n\nThis allows to check the "
          "work the filters are doing on the dynamics input and to see the frequency response of the sidechain if it "
          "is enabled using the **ext** button on the dynamics module." },
    };
    for (const auto& t : toggles)
    {
        t.button.setButtonText(t.text);
        t.button.setTooltip(t.tooltip);
        addAndMakeVisible(t.button);
    }

    analyzerTree = editor.getTreeChild(ids::analyzer);
    // A ValueTree listener also hears changes in child nodes, so dragging either range slider
    // reaches this section too; valueTreePropertyChanged filters those out.
    analyzerTree.addListener(this);
    freqRangeTree = analyzerTree.getChildWithName(ids::freqrange);
    freqRangeSlider.attachToNode(freqRangeTree, &dvfx::pr::frequency, undo);
    gainRangeSlider.attachToNode(analyzerTree.getChildWithName(ids::gainrange), &dvfx::pr::analyzerLevel, undo);
    for (auto* slider : { &freqRangeSlider, &gainRangeSlider })
    {
        slider->railColour = getColor(ids::scrollbarrail.toString());
        slider->handleColour = getColor(ids::scrollbarhandle.toString());
        slider->grabbedColour = getColor(ids::scrollbarhandleselected.toString());
    }
    gainRangeSlider.horizontal = false;

    // A sideways wheel or trackpad movement over the graph moves the frequency range.
    view.horizontalWheelTarget = &freqRangeSlider;
    view.verticalWheelTarget = nullptr;

    globalTree = editor.getTreeChild(ids::globalparams);
    globalTree.addListener(this);
    paramsTree = editor.getTreeChild(ids::params);
    paramsTree.addListener(this);
    // Runs resized(), which reads the enable flags from analyzerTree, so the tree has to be
    // assigned before this.
    setSize(320, 125);
    setWantsKeyboardFocus(true);

    resetButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    resetButton.setColour(juce::TextButton::textColourOffId, getColor(ids::textmain.toString()));
    resetButton.setColour(juce::TextButton::textColourOnId, getColor(ids::textmain.toString()));
    resetButton.onClick = [this] { resetRanges(); };

    optionsButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    optionsButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    optionsButton.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    optionsButton.setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    const auto icon = dvfx::makeMenuIcon(getColor(ids::buttoncontent.toString()));
    optionsButton.setImages(icon.get());
    optionsButton.onClick = [this] { showOptions(); };

    for (const auto& t : toggles)
    {
        t.button.setClickingTogglesState(true);
        t.button.undoManager = undo;
        t.button.property = t.property;
        t.button.tree.removeListener(&t.button);
        // ValueTree listeners belong to the ValueTree object, not to the data behind it, and
        // assigning to a tree that has listeners reports a redirect to them. The button is
        // therefore taken off before its tree is replaced and added again afterwards.
        t.button.tree = analyzerTree;
        t.button.tree.addListener(&t.button);
        // The listener reports later changes only, so the present state is copied by hand, without
        // a notification that would look like a click.
        t.button.setToggleState((bool) analyzerTree.getProperty(t.property), juce::dontSendNotification);
        t.button.setColour(juce::TextButton::buttonColourId, getColor(ids::backgroundtopmost.toString()));
        t.button.setColour(juce::TextButton::buttonOnColourId, getColor(ids::selectionmain.toString()));
        t.button.setColour(juce::TextButton::textColourOffId, getColor(ids::buttoncontent.toString()));
        t.button.setColour(juce::TextButton::textColourOnId, getColor(ids::buttoncontent.toString()));
    }
}

FrequencySection::~FrequencySection()
{
    paramsTree.removeListener(this);
    globalTree.removeListener(this);
    analyzerTree.removeListener(this);
}

void FrequencySection::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 320 x 125 the graph gets x 12 to 320 and y 0 to 109, leaving 16 pixels below for the
    // buttons and the frequency slider, which spans x 106 to 300.
    view.setBounds(12, 0, w - 12, h - 16);
    gainRangeSlider.setBounds(1, 0, 10, h - 16);
    freqRangeSlider.setBounds(106, h - 13, w - 126, 10);
    resetButton.setBounds(0, h - 15, 12, 14);
    inButton.setBounds(13, h - 15, 16, 14);
    outButton.setBounds(30, h - 15, 20, 14);
    dynAButton.setBounds(51, h - 15, 26, 14);
    dynBButton.setBounds(78, h - 15, 26, 14);
    optionsButton.setBounds(w - 18, h - 15, 16, 14);

    bool anySpectrum = false;
    for (const auto* enable : analyzerEnables)
        anySpectrum = anySpectrum || (bool) analyzerTree.getProperty(*enable);
    // One enabled spectrum is enough to keep the level slider.
    if (! anySpectrum)
    {
        // Without a spectrum the level range means nothing: the graph takes the slider's place.
        gainRangeSlider.setVisible(false);
        // Starts from the bounds set above, so repeated calls do not widen the graph further. At a
        // width of 320 it goes from x 12 and width 308 to x 2 and width 318, with its right edge
        // unchanged.
        auto bounds = view.getBounds();
        const int width = bounds.getWidth() + 10;
        view.setBounds(bounds.getX() - 10, bounds.getY(), width < 1 ? 0 : width, bounds.getHeight());
    }
    else
    {
        gainRangeSlider.setVisible(true);
    }
}

void FrequencySection::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // Changes in child nodes such as the frequency range stop here, which spares a new layout on
    // every slider movement.
    if (tree != analyzerTree && tree != paramsTree && tree != globalTree)
        return;
    for (const auto* enable : analyzerEnables)
        if (property == *enable)
        {
            resized();
            return;
        }
}

bool FrequencySection::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    // The code may be that of either case: 65 is lowered to 'a' and 97 matches directly. The
    // bounds keep codes outside 0 to 255 away from the character conversion.
    const bool isA = code == 97 || (code >= 0 && code < 256 && juce::CharacterFunctions::toLowerCase((juce::juce_wchar) code) == 'a');
    // The modifiers must be exactly Ctrl, apart from mouse buttons, so Ctrl+Shift+A is not taken.
    // Returning false lets JUCE offer the key to parent components.
    if (key.getModifiers().withoutMouseButtons() != juce::ModifierKeys(juce::ModifierKeys::ctrlModifier) || ! isA)
        return false;
    // A result of 0 leaves the key unhandled, so it can still be used elsewhere.
    if (view.setBandsSelected({}, true) == 0)
        return false;
    // The repaint runs from a later message, and the section may be gone by then; the SafePointer
    // becomes null in that case.
    const juce::Component::SafePointer<FrequencySection> self(this);
    juce::MessageManager::callAsync([self] {
        if (self != nullptr)
            self->repaint();
    });
    return true;
}

void FrequencySection::resetRanges()
{
    const auto initAnalyzer = editor.getPluginProcessor().getInitStateSnapshot().getChildWithName(ids::analyzer);
    struct Fallback
    {
        const juce::Identifier& node;
        double min, max, minwidth;
    };
    // Fallbacks apply to single properties, not to whole nodes. The casts widen float values, so
    // the frequency minimum width is about 0.1000000015 and not the double 0.1.
    const Fallback fallbacks[] { { ids::freqrange, 50.0, 15000.0, (double) 0.1f },
                                 { ids::gainrange, -80.0, 0.0, (double) 0.2f } };
    auto* undo = &editor.getUndoManager();
    for (const auto& f : fallbacks)
    {
        auto live = analyzerTree.getChildWithName(f.node);
        // If the snapshot has no such node, this tree is invalid and hasProperty is false for each
        // name, so the fallbacks are written.
        const auto init = initAnalyzer.getChildWithName(f.node);
        const std::pair<const juce::Identifier*, double> values[] { { &ids::min, f.min }, { &ids::max, f.max },
                                                                    { &ids::minwidth, f.minwidth } };
        for (const auto& [property, fallback] : values)
            live.setProperty(*property, init.hasProperty(*property) ? init.getProperty(*property) : juce::var(fallback), undo);
    }
}

void FrequencySection::showOptions()
{
    auto panel = std::make_unique<FrequencyViewSettings>(&editor);
    // The callout is placed inside the editor, so the button's area is converted to the editor's
    // coordinates.
    const auto area = editor.getLocalArea(&optionsButton, optionsButton.getLocalBounds());
    // The box takes ownership of the panel and deletes itself when dismissed, so the reference is
    // for use right here and must not be kept.
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(panel), area, &editor);
    box.setColour(0x70000000, getColor(ids::backgroundtop.toString()));
    box.setColour(0x70000001, getColor(ids::backgroundbottommost.toString()));
}
