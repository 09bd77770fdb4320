#include "product/processor/KnobController.h"

#include "dvfx/dsp/MacroKnob.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"

namespace dvfx
{

void KnobController::initData(juce::ValueTree tree)
{
    data.setTree(tree, nullptr);
    const char* names[numKnobs] { "a", "b", "c" };
    for (int k = 0; k < numKnobs; ++k)
    {
        data[ids::knobValues[k]] = 0.0;
        data[ids::knobNames[k]] = juce::String(names[k]);
    }
}

void KnobController::attachToData(juce::ValueTree tree, PluginProcessor* processor)
{
    jassert(node != nullptr);
    data.setTree(tree, nullptr);

    struct Binding
    {
        const char* name;
        const char* shortName;
        int index;
    };
    const Binding bindings[numKnobs] { { "Knob A", "KnobA", 65 }, { "Knob B", "KnobB", 66 }, { "Knob C", "KnobC", 87 } };

    for (int k = 0; k < numKnobs; ++k)
    {
        // The node takes the value over on the audio thread at its next block and starts the ramp
        // there (only when it differs from the ramp's target), so no ramp field is ever written
        // from this thread while the audio thread reads it.
        links[(size_t) k].attach(processor, tree, ids::knobValues[k], &pr::unitRange, bindings[k].name,
                                 bindings[k].shortName, bindings[k].index,
                                 [this, k](double v) { node->setParameter(k, v); });
    }
}

} // namespace dvfx
