/*
 * Builds the page of the tube engine and computes its transfer curve. The constructor binds the
 * knobs and the clip selector to the tube tree and connects the curve view to computeCurve. There
 * the live engine's parameters are applied to a private node, whose gain and offsets then shape
 * each input before the output clip is applied. The private node must exist before the view is
 * connected, and must be prepared before its current values are read.
 */
#include "product/shaperviews/TubeTab.h"

#include "dvfx/gui/ComboBoxVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/PluginEditor.h"
#include "dvfx/gui/dvKnob2.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/shaperviews/ShaperView.h"

namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

TubeTab::TubeTab(dvfx::PluginEditor* editor) : dvfx::ShaperTab(editor)
{
    distortionKnob = std::make_unique<dvfx::dvKnob2>("distortion");
    floorKnob = std::make_unique<dvfx::dvKnob2>("floor");
    clipType = std::make_unique<dvfx::ComboBoxVT>("clip type");
    kneeKnob = std::make_unique<dvfx::dvKnob2>("soft knee");
    deltaToggle = std::make_unique<dvfx::IconButtonVT>("shaper delta mode");
    deltaToggle->setButtonText("d");
    deltaToggle->setTooltip(deltaTooltip);
    shaperType = std::make_unique<dvfx::ComboBoxLargeItems>("shaper type");
    curveView = std::make_unique<ShaperView>(editor);
    title = makeLabel("TUBE", 14.0f, juce::Justification::centredLeft);
    distortionCaption = makeLabel("dist", 13.0f, juce::Justification::centred);
    floorCaption = makeLabel("floor", 13.0f, juce::Justification::centred);
    kneeCaption = makeLabel("knee", 13.0f, juce::Justification::centred);
    clipCaption = makeLabel("sat", 13.0f, juce::Justification::centred);

    setupSelector(*shaperType, juce::Justification::centredLeft);
    setupSelector(*clipType, juce::Justification::centred);
    distortionKnob->setTooltip("The **distortion** amount adjusts how quickly the curve changes from the linear part "
                               "to the horizontal floor. The higher the value, the higher the harmonic frequencies "
                               "produced.");
    floorKnob->setTooltip("The **floor** parameter adjusts the minimum value of the curve. Higher values lead to "
                          "softer input reaching distortion. ");
    clipType->setTooltip("Choose the type of saturation to apply to the tube engine output. In high gain situations, "
                         "saturation overwhelms the tube curve and leads to more symmetrical output with odd "
                         "harmonics.\n\nThe types available are described in more detail in the saturation engine "
                         "section of the manual.");
    kneeKnob->setTooltip("Adjust the amount of **softknee** to use if the tube engine output clip algorithm is enabled.");

    // Children added later are stacked above earlier ones, so the type selector covers the title,
    // which occupies nearly the same area, and receives the clicks.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             title.get(), shaperType.get(), curveView.get(), distortionCaption.get(), distortionKnob.get(),
             floorCaption.get(), floorKnob.get(), clipCaption.get(), clipType.get(), kneeCaption.get(), kneeKnob.get(),
             deltaToggle.get() })
        addAndMakeVisible(c);
    // The selector gets its place here, once; resized() does not touch it.
    shaperType->setBounds(0, 2, 45, 16);
    // This calls resized() as soon as the size changes, so the controls that resized() places must
    // have been created above.
    setSize(tabWidth, tabHeight);

    tree.setTree(getTreeChild(ids::tube), nullptr);
    const auto engineTree = tree.getValueTree();
    auto* undoManager = getUndoManager();
    // Distortion and floor share the percent range. The knobs receive the addresses of
    // namespace-level ranges, which outlive the page.
    distortionKnob->attachWithParamRange(engineTree, ids::tubedistortion, &pr::percent, undoManager);
    dvfx::setParameterId(*distortionKnob, 31);
    floorKnob->attachWithParamRange(engineTree, ids::tubefloor, &pr::percent, undoManager);
    dvfx::setParameterId(*floorKnob, 32);
    kneeKnob->attachWithParamRange(engineTree, ids::clippostknee, &pr::knee, undoManager);
    dvfx::setParameterId(*kneeKnob, 34);

    // The entries are added before the selector is bound, so they exist when the binding runs. The
    // knee knob is passed along with its property because type and knee belong to the same
    // clipper.
    addClipTypeItems(*clipType);
    bindClipper(tree, *clipType, ids::clippostenabled, *kneeKnob, ids::clippostknee);
    // The ids 31 to 34 follow the controls from left to right: distortion, floor, clip type, knee.
    dvfx::setParameterId(*clipType, 33);

    curveController.node = new dvfx::TubeProc(nullptr);
    curveController.attachToData(engineTree, nullptr, {}, [this] { curveView->repaint(); });

    connectCurveView(*curveView, tree, [this](std::vector<float>& values) { computeCurve(values); });

    setupDeltaToggle(*deltaToggle);

    applyColorsToChildren(*this);
    setupCommonControls(shaperType.get(), deltaToggle.get());
    resized();
}

// Defaulted here rather than in the header, where the control types are only forward-declared and
// unique_ptr could not delete them.
TubeTab::~TubeTab() = default;

// Most of the bottom row is placed from the height, but the clip selector has a fixed y of 248, so
// a change of tabHeight must adjust it by hand. At 284 its caption spans y 231 to 249 and just
// touches it.
void TubeTab::resized()
{
    const int w = getWidth(), h = getHeight();
    title->setBounds(0, 0, 45, 20);
    curveView->setBounds(0, 20, 202, 202);
    distortionCaption->setBounds(-4, h - 60, 50, 18);
    distortionKnob->setBounds(3, h - 44, 38, 39);
    floorCaption->setBounds(40, h - 60, 50, 18);
    floorKnob->setBounds(46, h - 44, 38, 39);
    clipCaption->setBounds(89, h - 53, 50, 18);
    clipType->setBounds(90, 248, 48, 16);
    kneeCaption->setBounds(140, h - 60, 42, 18);
    kneeKnob->setBounds(w - 60, h - 44, 38, 39);
    deltaToggle->setBounds(w - 20, h - 39, 16, 16);
}

// Takes the inputs in `values` and overwrites each with its output. If there is no processor or
// live node, the private node's own targets are used instead.
void TubeTab::computeCurve(std::vector<float>& values)
{
    auto& node = *curveController.node;
    auto* processor = getFenwarpProcessor();
    const auto* live = processor != nullptr ? processor->getTubeController().node : nullptr;

    // Distortion and floor in effect in the live engine, modulation included (the node records the
    // raw value and limits the shaper's to 0..100 %); clip type and knee are the curve node's own.
    for (int i = 0; i < dvfx::TubeProc::numParameters; ++i)
    {
        const float value = live != nullptr ? live->chain.params.getModulatedTarget(i) : node.chain.params.getTarget(i);
        node.applyParameter(i, (double) value);
    }
    // Must follow applyParameter and precede the reads of the `current` values below, which are
    // taken from the prepared node.
    node.prepareToPlay(1000.0, 128);

    const auto& shaper = node.shaper;
    const auto& chain = node.chain;
    // Read once, so every point of the curve uses the same gain and offsets.
    const double a = shaper.gain.current, b = shaper.offset.current, c = shaper.outputOffset.current;
    for (auto& v : values)
    {
        // The input is scaled by the gain and shifted, and the result is shifted and divided by
        // the same gain, so the gain moves the bend of the curve without multiplying its slope.
        // With a = 2, b = 0.5 and v = 0.25 the base function is evaluated at 1.0, then c is added
        // and the sum halved. The clip sees the value after this division.
        const double y = (dvfx::nonlinearFunctions::TubeBaseFnc::value(a * (double) v + b) + c) / a;
        v = (float) chain.postClip.transferValue(chain.activePostClipType, y);
    }
}
