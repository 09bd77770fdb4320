/*
 * Builds three knobs with a name label above each and ties them to one data node. The constructor
 * creates and configures the children, then sets the size, which lays them out. attachToData comes
 * later and connects each knob to its value and each label to its name, using the same index for
 * the property, the host parameter and the position.
 */
#include "product/views/KnobView.h"

#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace ids = dvfx::ids;

namespace
{
constexpr const char* letters[KnobView::numKnobs] { "a", "b", "c" };
// Indexed by knob; the numbers are not consecutive, so they cannot be computed from the index.
constexpr int hostParameterIndices[KnobView::numKnobs] { 65, 66, 87 };
} // namespace

KnobView::KnobView(dvfx::PluginEditor& editor)
{
    setPluginEditor(&editor);

    for (int i = 0; i < numKnobs; ++i)
    {
        const juce::String letter = letters[i];
        auto& knob = knobs[(size_t) i];
        knob = std::make_unique<dvfx::dvKnob2>("knob " + letter);
        knob->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
        knob->setRange(0.0, 1.0, 0.0);
        const auto tooltip = "**User " + knob->getName()
                             + "**. Using modulation rules on the modulation pane, any combination of parameters can be "
                               "adjusted using this knob. Double-click the label to change the name.";
        knob->setTooltip(tooltip);
        addAndMakeVisible(*knob);

        auto& label = labels[(size_t) i];
        label = std::make_unique<juce::Label>("label " + letter, letter);
        label->setTooltip(tooltip);
        label->setFont(dvfx::makeRegularFont13());
        label->setJustificationType(juce::Justification::centredBottom);
        label->setBorderSize({ 1, 1, 1, 1 });
        // Edits on double-click only; losing the focus keeps the typed text.
        label->setEditable(false, true, false);
        // The callback belongs to the label it points to, so the raw pointer cannot outlive it.
        label->onEditorShow = [l = label.get()] {
            if (auto* textEditor = l->getCurrentTextEditor())
            {
                // In a label 32 high the editor takes the lower 16 pixels, where the name is
                // drawn.
                const int height = juce::jmin(l->getHeight(), 16);
                textEditor->setBounds(0, l->getHeight() - height, l->getWidth(), height);
                textEditor->setJustification(juce::Justification::centredBottom);
            }
        };
        addAndMakeVisible(*label);
    }

    applyColorsToChildren(*this);
    // Triggers resized, which dereferences every knob and label, so it must follow the loop.
    setSize(227, 108);
}

KnobView::~KnobView() = default;

void KnobView::resized()
{
    // At width 227 this is 14: knobs start at 14, 88 and 162, and the labels, 12 further left and
    // 74 wide, touch without overlapping.
    const int off = getWidth() / 2 - 99;
    for (int i = 0; i < numKnobs; ++i)
    {
        knobs[(size_t) i]->setBounds(off + 74 * i, 40, 50, 50);
        labels[(size_t) i]->setBounds(off + 74 * i - 12, 6, 74, 32);
    }
}

void KnobView::attachToData(juce::ValueTree knobsNode)
{
    nodeTree.setTree(knobsNode, getUndoManager());
    for (int i = 0; i < numKnobs; ++i)
    {
        auto& knob = *knobs[(size_t) i];
        knob.attachWithParamRange(knobsNode, ids::knobValues[i], &dvfx::pr::unitRange, nodeTree.getUndoManager());
        dvfx::setParameterId(knob, hostParameterIndices[i]);
        // The label's text and the property share one value from here on, so an edit writes the
        // name and a change of the name shows in the label.
        labels[(size_t) i]->getTextValue().referTo(nodeTree.getPropertyAsValue(ids::knobNames[i], false));
    }
}
