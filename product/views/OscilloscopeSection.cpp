/*
 * Builds the oscilloscope's display and the controls around it, and ties them all to the one
 * "signaldisplay" node. The controls never call the display: a slider or toggle writes its
 * property, and the display, which listens to the same node, reacts to the span and the scale by
 * itself. Construction runs in a fixed order, with children first, then the size, then the
 * bindings and finally the colours.
 */
#include "product/views/OscilloscopeSection.h"

#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace ids = dvfx::ids;

namespace
{
// Shared by both dynamics toggles.
const juce::String dynamicsTip = "Display the modulation output signal of the dynamics module. Note: this graph is not "
                                 "centered and has 0 at the bottom.";

std::unique_ptr<dvfx::TextButtonVT> makeToggle(const juce::String& text, const juce::String& tip)
{
    auto toggle = std::make_unique<dvfx::TextButtonVT>(text);
    toggle->setButtonText(text);
    toggle->setTooltip(tip);
    // The button flips its own state on a click, so the state can stand for the on/off property it
    // is tied to below.
    toggle->setClickingTogglesState(true);
    return toggle;
}
} // namespace

OscilloscopeSection::OscilloscopeSection(dvfx::PluginEditor* editor) : dvfx::PluginComponent(editor)
{
    view = std::make_unique<OscilloscopeView>(editor);
    view->setName("new component");
    addAndMakeVisible(*view);

    inputToggle = makeToggle("in", "Display the signal at the plugin input (after input gain).");
    addAndMakeVisible(*inputToggle);
    outputToggle = makeToggle("out", "Display the waveform at the plugin output (after output gain).");
    addAndMakeVisible(*outputToggle);
    dynamicsAToggle = makeToggle("dyna", dynamicsTip);
    addAndMakeVisible(*dynamicsAToggle);

    durationSlider = std::make_unique<dvfx::dvSlider2VT>("view duration");
    durationSlider->setTooltip("Signal display time duration. Drag to adjust how for into the past is visible. For "
                               "short time spans the signal display syncs to the fundamental frequency.");
    addAndMakeVisible(*durationSlider);
    valueScaleSlider = std::make_unique<dvfx::dvSlider2VT>("value scale");
    valueScaleSlider->setTooltip("Signal display Y scale. Drag to adjust.");
    addAndMakeVisible(*valueScaleSlider);

    dynamicsBToggle = makeToggle("dynb", dynamicsTip);
    addAndMakeVisible(*dynamicsBToggle);

    // The span grows to the left, the newest time being at the right edge.
    durationSlider->vertical = false;
    durationSlider->inverted = true;
    durationSlider->setShowLabel(false);
    valueScaleSlider->vertical = true;
    valueScaleSlider->setShowLabel(false);

    // This calls resized(), which dereferences every child, so all of them must have been created
    // by now.
    setSize(240, 110);
    auto* undoManager = getUndoManager();
    sectionTree.setTree(getTreeChild(ids::signaldisplay), undoManager);

    const auto tree = sectionTree.getValueTree();
    durationSlider->attachWithParamRange(tree, ids::duration, &dvfx::pr::scopeDuration, undoManager);
    durationSlider->fillOrigin = 0.0f;
    valueScaleSlider->attachWithParamRange(tree, ids::yscale, &dvfx::pr::scopeYScale, undoManager);
    valueScaleSlider->setFillOriginValue(1.0f);

    // Pairs each toggle with its property, so that a single loop binds the four alike; another
    // toggle needs one more entry.
    const std::pair<dvfx::TextButtonVT*, const juce::Identifier*> toggles[] {
        { inputToggle.get(), &ids::preenabled },
        { outputToggle.get(), &ids::postenabled },
        { dynamicsAToggle.get(), &ids::envenabled },
        { dynamicsBToggle.get(), &ids::env2enabled },
    };
    for (const auto& [toggle, property] : toggles)
    {
        toggle->undoManager = undoManager;
        toggle->property = *property;
        toggle->tree = tree;
        // Shows the stored state without notifying, so that opening the section doesn't act like a
        // click. A missing property reads as false.
        toggle->setToggleState((bool) tree.getProperty(*property), juce::dontSendNotification);
    }

    applyColorsToChildren(*this);
}

OscilloscopeSection::~OscilloscopeSection() = default;

void OscilloscopeSection::paint(juce::Graphics& g)
{
    g.fillAll(getColor("backgroundtop"));
}

void OscilloscopeSection::resized()
{
    // At 240 x 110 the display takes x 12 to 240 and the upper 94 px. The toggles end at x = 91,
    // where the duration slider starts; it is 147 wide and stops 2 px short of the right edge.
    const int w = getWidth(), h = getHeight();
    view->setBounds(12, 0, w - 12, h - 16);
    valueScaleSlider->setBounds(0, 2, 12, h - 20);
    inputToggle->setBounds(0, h - 15, 16, 14);
    outputToggle->setBounds(17, h - 15, 20, 14);
    dynamicsAToggle->setBounds(38, h - 15, 26, 14);
    dynamicsBToggle->setBounds(65, h - 15, 26, 14);
    durationSlider->setBounds(91, h - 16, w - 93, 16);
}
