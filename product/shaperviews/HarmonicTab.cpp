/*
 * Builds the harmonic engine's editor page and computes the transfer curve shown on it. The
 * constructor creates the widgets, places them, moves the level bars and phase toggles into their
 * drag containers and binds everything to the engine's tree. From then on edits go through that
 * tree, and a private controller passes them to a private node used for drawing. Tree changes make
 * the curve view repaint, and computeCurve fills its points by running each input through input
 * clipper, harmonic function and output clipper.
 */
#include "product/shaperviews/HarmonicTab.h"

#include "dvfx/gui/ComboBoxVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/PluginEditor.h"
#include "dvfx/gui/dvKnob2.h"
#include "dvfx/gui/dvSlider2VT.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/shaperviews/ShaperView.h"

namespace ids = dvfx::ids;
namespace pr = dvfx::pr;

namespace
{
// Left edges of the 24 pixel wide bars. The steps alternate between 25 and 26 so that eight bars
// span the page exactly: the last ends at 178 + 24 = 202, the tab width.
constexpr int barX[ids::numHarmonics] { 0, 25, 51, 76, 102, 127, 153, 178 };
// A 14 pixel toggle is centred under a 24 pixel bar at an offset of 5; every second one sits at 6,
// so these numbers must move together with barX.
constexpr int toggleX[ids::numHarmonics] { 5, 31, 56, 82, 107, 133, 158, 184 };
const juce::String thinSpace = juce::String::charToString((juce::juce_wchar) 0x2009);
} // namespace

HarmonicTab::HarmonicTab(dvfx::PluginEditor* editor) : dvfx::ShaperTab(editor)
{
    // Has to come before the bindings below, which take their value tree from this member.
    tree.setTree(getTreeChild(ids::harmonic), getUndoManager());

    // Names, handle texts and tooltips count harmonics from 1, arrays and properties from 0: index
    // 0 is "h1 level".
    for (int i = 0; i < ids::numHarmonics; ++i)
    {
        const auto n = juce::String(i + 1);
        levelBars[(size_t) i] = std::make_unique<dvfx::dvSlider2VT>("h" + n + " level");
        phaseToggles[(size_t) i] = std::make_unique<dvfx::PushToggleButton<juce::TextButton>>("h" + n + " phase");
        // U+00D8, the slashed O commonly used as the phase sign on audio gear.
        phaseToggles[(size_t) i]->setButtonText(juce::String::charToString((juce::juce_wchar) 0x00D8));
    }
    inputClipType = std::make_unique<dvfx::ComboBoxVT>("clip type");
    inputKnee = std::make_unique<dvfx::dvKnob2>("input knee");
    outputClipType = std::make_unique<dvfx::ComboBoxVT>("clip type");
    outputKnee = std::make_unique<dvfx::dvKnob2>("output knee");
    deltaToggle = std::make_unique<dvfx::IconButtonVT>("shaper delta mode");
    deltaToggle->setButtonText("d");
    deltaToggle->setTooltip(deltaTooltip);
    shaperType = std::make_unique<dvfx::ComboBoxLargeItems>("shaper type");
    title = makeLabel("HARMONIC", 14.0f, juce::Justification::centredLeft);
    inputCaption = makeLabel({}, 13.0f, juce::Justification::centred);
    outputCaption = makeLabel({}, 13.0f, juce::Justification::centred);
    curveView = std::make_unique<ShaperView>(editor);

    for (auto* selector : { (juce::ComboBox*) inputClipType.get(), (juce::ComboBox*) outputClipType.get() })
        setupSelector(*selector, juce::Justification::centred);
    setupSelector(*shaperType, juce::Justification::centred);
    inputClipType->setTooltip("Choose the type of saturation to apply to the harmonic engine input. \n\nThe types "
                              "available are described in more detail in the saturation engine section of the manual.");
    outputClipType->setTooltip("Choose the type of saturation to apply to the harmonic engine output. \n\nThe types "
                               "available are described in more detail in the saturation engine section of the manual.");
    inputKnee->setTooltip("The input clipper softknee range in decibel. Zero equals hard clipping.");
    outputKnee->setTooltip("The output clipper softknee range in decibel. Zero equals hard clipping.");

    // Children in front-to-back order of the layout: the title under the invisible selector.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             title.get(), shaperType.get(), curveView.get(), inputCaption.get(), inputClipType.get(), inputKnee.get(),
             outputCaption.get(), outputClipType.get(), outputKnee.get(), deltaToggle.get() })
        addAndMakeVisible(c);
    // Bars and toggles are first children of the tab, so the bounds set below are in tab
    // coordinates; the containers take them over later without moving them.
    for (int i = 0; i < ids::numHarmonics; ++i)
    {
        addAndMakeVisible(*levelBars[(size_t) i]);
        addAndMakeVisible(*phaseToggles[(size_t) i]);
    }

    title->setBounds(0, 0, 84, 20);
    shaperType->setBounds(0, 2, 84, 16);
    curveView->setBounds(0, 20, 148, 148);
    // Bars end at y = 169 + 96 = 265 and toggles at 266 + 14 = 280, the tab height.
    for (int i = 0; i < ids::numHarmonics; ++i)
    {
        levelBars[(size_t) i]->setBounds(barX[i], 169, 24, 96);
        phaseToggles[(size_t) i]->setBounds(toggleX[i], 266, 14, 14);
    }
    // Changing the size makes JUCE call resized(), which dereferences the clipper widgets and the
    // delta toggle, so they must exist by now.
    setSize(tabWidth, tabHeight);
    addAndMakeVisible(barContainer);
    addAndMakeVisible(toggleContainer);

    auto* undoManager = getUndoManager();
    const auto engineTree = tree.getValueTree();
    for (int i = 0; i < ids::numHarmonics; ++i)
    {
        const auto n = juce::String(i + 1);
        auto& bar = *levelBars[(size_t) i];
        barContainer.addChildKeepingPosition(bar);
        bar.setShowLabel(true);
        bar.attachWithParamRange(engineTree, ids::harmonicLevels[i], &pr::levelDb, undoManager);
        // The fill starts at the bottom of the level range, so a longer fill means a higher level.
        bar.setFillOriginValue(pr::levelDb.getMinimum());
        bar.numberedHandle = true;
        bar.handleText = n;
        bar.setTooltip("Drag to adjust the **level** of the **harmonic** distortion of order " + n);
        // Level and phase tags interleave: harmonic 1 has 11 and 12, harmonic 8 has 25 and 26. The
        // clipper controls continue with 27 to 30.
        dvfx::setParameterId(bar, 11 + 2 * i);

        auto& toggle = *phaseToggles[(size_t) i];
        toggleContainer.addChildKeepingPosition(toggle);
        // The button's state and the tree property share one Value, so a click writes the property
        // and a change of the property flips the button, with no callback in between.
        toggle.getToggleStateValue().referTo(tree.getPropertyAsValue(ids::harmonicPhases[i], true));
        toggle.setTooltip("Click to toggle the **phase** of the harmonic distortion of order " + n);
        dvfx::setParameterId(toggle, 12 + 2 * i);
    }

    inputCaption->setText("sat" + thinSpace + "in", juce::dontSendNotification);
    outputCaption->setText("sat" + thinSpace + "out", juce::dontSendNotification);

    // This range holds until the callback registered by bindClipper attaches the knee again with
    // the range for the current clip type.
    inputKnee->attachWithParamRange(engineTree, ids::clippreknee, &pr::knee, undoManager);
    dvfx::setParameterId(*inputKnee, 28);
    // Items go in before bindClipper attaches the box, so the stored type already has an entry to
    // select.
    addClipTypeItems(*inputClipType);
    bindClipper(tree, *inputClipType, ids::clippreenabled, *inputKnee, ids::clippreknee);
    dvfx::setParameterId(*inputClipType, 27);

    outputKnee->attachWithParamRange(engineTree, ids::clippostknee, &pr::knee, undoManager);
    dvfx::setParameterId(*outputKnee, 30);
    addClipTypeItems(*outputClipType);
    bindClipper(tree, *outputClipType, ids::clippostenabled, *outputKnee, ids::clippostknee);
    dvfx::setParameterId(*outputClipType, 29);

    // The node must be in place before attachToData connects the controller to the tree.
    curveController.node = new dvfx::HarmonicProc(nullptr);
    curveController.attachToData(engineTree, {}, [this] { curveView->repaint(); });

    connectCurveView(*curveView, tree, [this](std::vector<float>& values) { computeCurve(values); });

    setupDeltaToggle(*deltaToggle);

    applyColorsToChildren(*this);
    // The phase toggles are children of toggleContainer by now, not of the tab, so they get their
    // own pass.
    applyColorsToChildren(toggleContainer);

    setupCommonControls(shaperType.get(), deltaToggle.get());
    resized();
}

// Defined here because the header only forward declares the widget types, and unique_ptr needs the
// complete type to delete one.
HarmonicTab::~HarmonicTab() = default;

// Places only the right-hand column, measured from the right edge: at width 202 the captions start
// at x = 148, where the curve view ends. Everything else keeps its bounds from the constructor.
void HarmonicTab::resized()
{
    const int w = getWidth();
    inputCaption->setBounds(w - 54, 1, 54, 18);
    inputClipType->setBounds(w - 48, 19, 42, 14);
    inputKnee->setBounds(w - 46, 36, 38, 39);
    outputCaption->setBounds(w - 57, 73, 60, 18);
    outputClipType->setBounds(w - 48, 91, 42, 14);
    outputKnee->setBounds(w - 46, 109, 38, 39);
    deltaToggle->setBounds(w - 35, 151, 16, 16);
}

// Works in place: each entry comes in as an input and leaves as its output. It changes the private
// node only; the live node is just read.
void HarmonicTab::computeCurve(std::vector<float>& values)
{
    auto& node = *curveController.node;
    auto* processor = getFenwarpProcessor();
    // Null when the processor is of another type or its controller has no node; the loop below
    // then falls back to the private node's own levels.
    const auto* live = processor != nullptr ? processor->getHarmonicController().node : nullptr;

    // The levels in effect in the live engine, modulation included (without one, the curve node's
    // own settings); phases, clip types and knees are the curve node's own.
    for (int i = 0; i < ids::numHarmonics; ++i)
    {
        const float level = live != nullptr ? live->chain.params.getModulatedTarget(i) : node.chain.params.getTarget(i);
        node.applyParameter(i, (double) level);
    }
    // The curve is a plain input-to-output map, so the rate and block size are fixed numbers that
    // do not follow the host.
    node.prepareToPlay(1000.0, 128);

    const auto& chain = node.chain;
    for (auto& v : values)
    {
        // The order is that of the signal path: input clipper, harmonics, output clipper. The
        // maths stays in double and narrows to float only when stored.
        const double u = chain.preClip.transferValue(chain.activePreClipType, (double) v);
        const double y = node.distorter.fnc.value(u);
        v = (float) chain.postClip.transferValue(chain.activePostClipType, y);
    }
}
