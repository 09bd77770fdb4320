/*
 * Builds the page of the steps engine and computes the staircase curve it shows. The constructor
 * creates the controls, binds each knob to a property of the steps tree and passes the curve view
 * a callback that ends in computeCurve. That method brings the private node up to date with the
 * live engine, then sends each input through the step function and the clip behind it.
 * Construction order matters: controls come before layout and binding, and the private node comes
 * before the view is connected.
 */
#include "product/shaperviews/StepsTab.h"

#include "dvfx/gui/ComboBoxLargeItems.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/PluginEditor.h"
#include "dvfx/gui/dvKnob2.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/shaperviews/ShaperView.h"

namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

namespace
{
// "2", U+02C6 (modifier circumflex), "N".
const juce::String bitsName = juce::String("2") + juce::String::charToString((juce::juce_wchar) 0x02C6) + "N";
} // namespace

StepsTab::StepsTab(dvfx::PluginEditor* editor) : dvfx::ShaperTab(editor)
{
    bitsKnob = std::make_unique<dvfx::dvKnob2>(bitsName);
    slopeKnob = std::make_unique<dvfx::dvKnob2>("slope");
    skewKnob = std::make_unique<dvfx::dvKnob2>("skew");
    kneeKnob = std::make_unique<dvfx::dvKnob2>("clipknee");
    deltaToggle = std::make_unique<dvfx::IconButtonVT>("shaper delta mode");
    deltaToggle->setButtonText("d");
    deltaToggle->setTooltip(deltaTooltip);
    shaperType = std::make_unique<dvfx::ComboBoxLargeItems>("shaper type");
    setupSelector(*shaperType, juce::Justification::centredLeft);
    curveView = std::make_unique<ShaperView>(editor);
    title = makeLabel("STEPS", 14.0f, juce::Justification::centredLeft);
    bitsCaption = makeLabel(bitsName, 13.0f, juce::Justification::centred);
    slopeCaption = makeLabel("slope", 13.0f, juce::Justification::centred);
    skewCaption = makeLabel("skew", 13.0f, juce::Justification::centred);
    kneeCaption = makeLabel("knee", 13.0f, juce::Justification::centred);

    bitsKnob->setTooltip("The number of bits to use leading to **2^n** steps. Non-integer values are possible.");
    slopeKnob->setTooltip("The **slope** defines the steepness between the steps. Slope zero means classic "
                          "bitcrushing. Other values make the effect more or less pronounced as they add/subtract "
                          "the original signal to/from the result.");
    skewKnob->setTooltip("The **skew** parameter adjusts where the steps are close/wide. The lower the value the "
                         "more concentrated the steps are near zero. 0.5 leads to all steps having the same size.\n");
    kneeKnob->setTooltip("The **knee** parameter adjusts the classic saturation that is applied after the steps "
                         "function. Saturation is easily reached when low 2^N and high slope values are used.\n\n");

    // The unique_ptr members keep ownership; the parent only holds pointers to its children. The
    // order is also the stacking order, so the type selector, added after the title it overlaps,
    // lies on top and gets the clicks.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             title.get(), shaperType.get(), curveView.get(), bitsCaption.get(), bitsKnob.get(), slopeCaption.get(),
             slopeKnob.get(), skewCaption.get(), skewKnob.get(), kneeCaption.get(), kneeKnob.get(), deltaToggle.get() })
        addAndMakeVisible(c);
    // A change of size calls resized() at once, and resized() dereferences the controls without
    // testing them, so they must all exist by now.
    setSize(tabWidth, tabHeight);

    tree.setTree(getTreeChild(ids::steps), nullptr);
    const auto engineTree = tree.getValueTree();
    auto* undoManager = getUndoManager();
    // The members are references so that &b.range below is the address of the namespace-level
    // range. With a range held by value, the pointer given to the knob would dangle once the
    // loop's temporary list is gone.
    struct Binding
    {
        dvfx::dvKnob2& knob;
        const juce::Identifier& property;
        const dvfx::ParameterRange& range;
        int parameterId;
    };
    // The ids 43 to 46 follow the knobs from left to right: bits, slope, skew, knee. Each row must
    // keep its knob, property, range and id together.
    for (const auto& b : { Binding { *bitsKnob, ids::steps_n, pr::stepsN, 43 }, Binding { *slopeKnob, ids::stepsslope, pr::stepsSlope, 44 },
                           Binding { *skewKnob, ids::stepsskew, pr::stepsSkew, 45 }, Binding { *kneeKnob, ids::clippostknee, pr::knee, 46 } })
    {
        b.knob.attachWithParamRange(engineTree, b.property, &b.range, undoManager);
        dvfx::setParameterId(b.knob, b.parameterId);
    }

    // computeCurve dereferences this node without a test, so it is set before the view is
    // connected.
    curveController.node = new dvfx::StepsProc(nullptr);
    curveController.attachToData(engineTree, nullptr, [this] { curveView->repaint(); });

    connectCurveView(*curveView, tree, [this](std::vector<float>& values) { computeCurve(values); });

    setupDeltaToggle(*deltaToggle);

    applyColorsToChildren(*this);
    setupCommonControls(shaperType.get(), deltaToggle.get());
    resized();
}

// Defined here because the header only forward-declares the control types, and unique_ptr needs
// the complete types to delete them.
StepsTab::~StepsTab() = default;

// At the fixed height of 284 the captions start at y 224 and the knobs at y 240, below the curve,
// which ends at 222. Captions are wider than their knobs and centred over them: the knee caption
// spans x 129 to 189 and its knob 140 to 178, both centred on 159.
void StepsTab::resized()
{
    const int w = getWidth(), h = getHeight();
    title->setBounds(0, 0, 53, 20);
    shaperType->setBounds(0, 1, 51, 18);
    curveView->setBounds(0, 20, 202, 202);
    bitsCaption->setBounds(-7, h - 60, 60, 18);
    bitsKnob->setBounds(4, h - 44, 38, 39);
    slopeCaption->setBounds(39, h - 60, 60, 18);
    slopeKnob->setBounds(50, h - 44, 38, 39);
    skewCaption->setBounds(86, h - 60, 60, 18);
    skewKnob->setBounds(96, h - 44, 38, 39);
    kneeCaption->setBounds(w - 73, h - 60, 60, 18);
    kneeKnob->setBounds(140, h - 44, 38, 39);
    deltaToggle->setBounds(w - 20, h - 39, 16, 16);
}

// On entry `values` holds the inputs, and each is replaced in place by its output. Without a
// processor or a live node, the curve node's own targets are applied back to it, so the curve can
// still be drawn.
void StepsTab::computeCurve(std::vector<float>& values)
{
    auto& node = *curveController.node;
    auto* processor = getFenwarpProcessor();
    const auto* live = processor != nullptr ? processor->getStepsController().node : nullptr;

    // Bits, slope and skew in effect in the live engine, modulation included (the node limits them
    // to their ranges and takes 2^bits as the step count); the knee is the curve node's own.
    for (int i = 0; i < dvfx::StepsProc::numParameters; ++i)
    {
        const float value = live != nullptr ? live->chain.params.getModulatedTarget(i) : node.chain.params.getTarget(i);
        node.applyParameter(i, (double) value);
    }
    // Preparation comes after the parameters are applied and before the shaper and the chain are
    // read. No audio block is processed here.
    node.prepareToPlay(1000.0, 128);

    const auto& chain = node.chain;
    for (auto& v : values)
    {
        // The step function runs first and the clip acts on its result, in double precision until
        // the final store.
        const double y = node.shaper.fnc.value((double) v);
        v = (float) chain.postClip.transferValue(chain.activePostClipType, y);
    }
}
