/*
 * Holds what the shaper pages share: the engine menu, small widget factories, clipper binding, the
 * delta switch and the link between an engine's tree and its curve view. A page's constructor
 * calls these helpers with widgets it owns, and the base class keeps only a raw pointer to the
 * engine selector. Choosing an engine writes the shaper type to the params tree, and a callback on
 * that property updates the selector of each page. The menu's icons are real transfer curves,
 * drawn from temporary shapers that are discarded afterwards.
 */
#include "product/shaperviews/ShaperTab.h"

#include "dvfx/dsp/ClipShapes.h"
#include "dvfx/gui/ComboBoxVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/PluginEditor.h"
#include "dvfx/gui/dvKnob2.h"
#include "dvfx/shapers/HarmonicShaper.h"
#include "dvfx/shapers/Steps.h"
#include "dvfx/shapers/TubeShaper.h"
#include "dvfx/shapers/WavefoldShaper.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/definitions/Ranges.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/shaperviews/ShaperView.h"

namespace dvfx
{

struct SaturationIconShaper : SoftSaturatorKnee<1, nonlinearFunctions::TanhFnc>
{
};

namespace
{
// The index is the stored shaper type: 0 is harmonic, 4 is wavefold. The icon array below and the
// page table in ShaperSection.cpp follow the same order.
constexpr const char* engineNames[ShaperTab::numEngines] { "harmonic", "tube", "saturation", "steps", "wavefold" };
constexpr float iconSize = 40.0f;
} // namespace

const juce::String ShaperTab::deltaTooltip =
    "**Delta** signal mode. When enabled, the linear parts of the transform are subtracted from the shaper output, "
    "which then contains the added nonlinearities only.\nThis is useful to check how the signal changes or for "
    "creative effects.";

ShaperTab::ShaperTab(PluginEditor* editor)
{
    setPluginEditor(editor);
    paramsTree.setTree(getTreeChild(ids::params), getUndoManager());
}

ShaperTab::~ShaperTab() = default;

// The page owns the selector and must keep it alive as long as the callbacks set up here can run.
// With a null selector the page simply gets no engine menu.
void ShaperTab::setupCommonControls(ComboBoxLargeItems* selector, juce::Button*)
{
    engineSelector = selector;
    if (engineSelector == nullptr)
        return;

    engineSelector->setTooltip("Click to switch the shaper engine.");
    setParameterId(*engineSelector, 1);
    setupShaperTypeMenu();
}

// Configures one shaper per engine, turns each into an icon, fills the menu and then connects
// selection and property in both directions.
void ShaperTab::setupShaperTypeMenu()
{
    auto* selector = engineSelector;
    if (selector == nullptr)
        return;

    // Silent, so emptying the list does not count as choosing an engine.
    selector->clear(juce::dontSendNotification);

    // The settings from here on only shape the icons; they are not read from the engine's
    // parameters.
    auto harmonic = std::make_unique<HarmonicDistorter<1>>();
    harmonic->setWeight(1, 0.65);
    harmonic->setWeight(3, 0.35);
    harmonic->setWeight(4, 0.35);

    auto tube = std::make_unique<TubeShaper<1>>();
    tube->setDistortion(55.0);
    tube->setFloor(45.0);

    auto saturation = std::make_unique<SaturationIconShaper>();
    saturation->setKneePos(0.25);
    saturation->setKneeNeg(0.25);
    saturation->setFloorPos(1.0);
    saturation->setFloorNeg(1.0);
    saturation->setInputGain(2.0);

    auto steps = std::make_unique<Steps<1>>();
    steps->setStepsCount(5.0);
    steps->setSkew(0.5);
    steps->setSlope(0.0);

    auto wavefold = std::make_unique<WaveFolder<1>>();
    // Five fold points whose heights alternate between 0.8 and 0.3, which gives the icon its
    // zigzag.
    constexpr double foldX[] { 0.35, 0.5, 0.65, 0.8, 0.95 };
    constexpr double foldY[] { 0.8, 0.3, 0.8, 0.3, 0.8 };
    wavefold->setCount(5);
    for (int i = 0; i < 5; ++i)
    {
        wavefold->setX(i, foldX[i]);
        wavefold->setY(i, foldY[i]);
    }

    // Each shaper at rest at its settings: coefficients recomputed, every ramp at its target.
    const auto rest = [](auto& shaper) {
        // Recomputing comes before snapping, so the ramps settle on up-to-date targets. The icon
        // functions read the ramps' current values, which would otherwise still be on their way.
        shaper.recomputeCoefficients();
        shaper.dirty = false;
        shaper.snapRamps();
    };
    rest(*harmonic);
    rest(*tube);
    rest(*saturation);
    rest(*steps);
    rest(*wavefold);

    std::unique_ptr<juce::Drawable> icons[numEngines] {
        // Each shaper is handed over, drawn once and deleted when its icon function returns.
        makeHarmonicIcon(std::move(harmonic)), makeTubeIcon(std::move(tube)), makeSaturationIcon(std::move(saturation)),
        makeStepsIcon(std::move(steps)),       makeWavefoldIcon(std::move(wavefold)),
    };

    // Items go straight into the root menu because they carry an image.
    auto* menu = selector->getRootMenu();
    for (int i = 0; i < numEngines; ++i)
    {
        juce::PopupMenu::Item item(engineNames[i]);
        // JUCE uses id 0 for "nothing selected", so ids are shifted by firstEngineItemId; the two
        // lambdas below undo and redo that shift.
        item.itemID = firstEngineItemId + i;
        item.isEnabled = true;
        item.isTicked = false;
        item.image = std::move(icons[i]);
        menu->addItem(std::move(item));
    }

    selector->setPopupOptions(juce::PopupMenu::Options().withStandardItemHeight(30));

    // Transparent white: the selector draws no box and no text, so the page's title beneath it shows
    // while a click on the title opens the menu.
    const juce::Colour invisible(0x00ffffffu);
    selector->setColour(juce::ComboBox::backgroundColourId, invisible);
    selector->setColour(juce::ComboBox::textColourId, invisible);

    selector->onChange = [this] {
        // With nothing selected the id is 0 and the difference negative, so the early return keeps
        // such a value out of the tree.
        const int engine = engineSelector->getSelectedId() - firstEngineItemId;
        if (engine < 0)
            return;
        paramsTree[ids::shapertype].set(engine);
    };

    // Every page follows the engine; the change action that follows writes the same value back,
    // which records nothing.
    paramsTree.addPropertyCallback(ids::shapertype, [this](const juce::var& value) {
        // Asynchronous, so onChange runs later from the message loop and not inside this property
        // callback.
        engineSelector->setSelectedId(static_cast<int>(value) + firstEngineItemId, juce::sendNotificationAsync);
    });
}

// The caller owns the label and still has to add and place it. The first constructor argument is
// the component name, left empty here.
std::unique_ptr<juce::Label> ShaperTab::makeLabel(const juce::String& text, float height, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label>(juce::String(), text);
    label->setFont(juce::Font(height));
    label->setJustificationType(justification);
    label->setEditable(false, false, false);
    return label;
}

void ShaperTab::setupSelector(juce::ComboBox& selector, juce::Justification justification)
{
    selector.setEditableText(false);
    selector.setJustificationType(justification);
    selector.setTextWhenNothingSelected({});
    selector.setTextWhenNoChoicesAvailable("(no choices)");
}

// The list order is for the eye only: "tape" comes before "classic" although their values are 2
// and 1. Entries may be reordered, but the values are what the tree stores, and bindClipper relies
// on 0 and 5.
void ShaperTab::addClipTypeItems(ComboBoxVT& selector)
{
    struct ClipItem
    {
        const char* text;
        int value;
    };
    static constexpr ClipItem items[] { { "off", 0 }, { "tape", 2 }, { "classic", 1 }, { "dist", 3 }, { "hyper", 4 }, { "clip", 5 } };
    selector.clear(juce::dontSendNotification);
    for (const auto& item : items)
        selector.addItemForValue(item.text, item.value, {});
}

// Binds the type box once and rebinds the knee at each type change. Type 0 disables the knee, 5
// gives it the kneeClip range, and 1 to 4 use the ordinary one.
void ShaperTab::bindClipper(DataTree& engineTree, ComboBoxVT& selector, const juce::Identifier& typeProperty,
                            dvKnob2& knee, const juce::Identifier& kneeProperty)
{
    selector.attachWithParamRange(engineTree.getValueTree(), typeProperty, nullptr, getUndoManager());
    auto* undoManager = getUndoManager();
    // Tree and knee are captured by reference and must stay alive while this callback can fire;
    // the property identifier is copied.
    engineTree.addPropertyCallback(typeProperty, [&engineTree, &knee, kneeProperty, undoManager](const juce::var& value) {
        const int type = static_cast<int>(value);
        knee.setEnabled(type != 0);
        knee.attachWithParamRange(engineTree.getValueTree(), kneeProperty, type == 5 ? &pr::kneeClip : &pr::knee,
                                  undoManager);
    });
}

// Bound to the params tree and not to an engine's own, so all pages using this helper show and
// switch one common delta mode.
void ShaperTab::setupDeltaToggle(IconButtonVT& toggle)
{
    const auto icon = makeDeltaIcon(getColor(ids::buttoncontent.toString()));
    toggle.setImages(icon.get());
    toggle.setIconMargin(1.5f);
    toggle.attachToProperty(paramsTree.getValueTree(), ids::deltamode, getUndoManager());
}

// The callback keeps a reference to the view, so the view must exist whenever the timestamp
// changes.
void ShaperTab::connectCurveView(ShaperView& view, DataTree& engineTree, std::function<void(std::vector<float>&)> curve)
{
    view.curveProvider = std::move(curve);
    engineTree.setPropertyCallback(ids::timestamp, [&view](const juce::var&) { view.repaint(); });
}

// The cast is made on a pointer, so another processor type yields null instead of an exception;
// callers have to check, as computeCurve does.
FenwarpAudioProcessor* ShaperTab::getFenwarpProcessor()
{
    return dynamic_cast<FenwarpAudioProcessor*>(&getProcessor());
}

// Maps the square from -1 to 1 onto 40 x 40 units with y pointing down. For x = 0.5 and a curve
// value of 0.25 the point is (1.5 * 20, 20 - 20 * 0.25) = (30, 15).
std::unique_ptr<juce::Drawable> ShaperTab::makeCurveIcon(const std::function<double(double)>& curve)
{
    // Limits the output to -1 to 1, so a curve that overshoots runs along the frame instead of
    // leaving it.
    const auto clamped = [&curve](float x) { return (float) juce::jlimit(-1.0, 1.0, curve((double) x)); };
    const float half = iconSize * 0.5f;

    auto frame = std::make_unique<juce::DrawablePath>();
    juce::Path framePath;
    framePath.addRoundedRectangle(0.0f, 0.0f, iconSize, iconSize, 4.0f);
    frame->setPath(framePath);
    frame->setFill(getColor(ids::dispbackground.toString()));
    frame->setStrokeFill(getColor(ids::dispruler.toString()).withAlpha((juce::uint8) 128));
    frame->setStrokeThickness(0.9f);

    juce::Path line;
    line.startNewSubPath(0.0f, half - half * clamped(-1.0f));
    for (float x = -1.0f; x <= 1.0f; x += 0.01f)
        line.lineTo((x + 1.0f) * half, half - half * clamped(x));
    juce::Path outline;
    // The line becomes an outline that is then filled. Filling the open path itself would paint
    // the area between the curve and its chord.
    juce::PathStrokeType(1.9f, juce::PathStrokeType::curved, juce::PathStrokeType::square).createStrokedPath(outline, line);

    auto stroke = std::make_unique<juce::DrawablePath>();
    stroke->setPath(outline);
    stroke->setFill(getColor(ids::dispsignal.toString()));

    auto icon = std::make_unique<juce::DrawableComposite>();
    // A DrawableComposite deletes its children, hence the release. The frame goes in first so that
    // the curve is drawn over it.
    icon->addAndMakeVisible(frame.release());
    icon->addAndMakeVisible(stroke.release());
    const juce::Rectangle<float> area(0.0f, 0.0f, iconSize, iconSize);
    icon->setContentArea(area);
    icon->setBoundingBox(area);
    return icon;
}

// Capturing the parameter by reference works here and in the functions below because makeCurveIcon
// evaluates the curve before it returns.
std::unique_ptr<juce::Drawable> ShaperTab::makeHarmonicIcon(std::unique_ptr<HarmonicDistorter<1>> shaper)
{
    return makeCurveIcon([&shaper](double x) { return shaper->fnc.value(x); });
}

// Applies gain and offset around the bare tube function by hand, then divides by the gain to undo
// the amplification. The gain must therefore not be zero.
std::unique_ptr<juce::Drawable> ShaperTab::makeTubeIcon(std::unique_ptr<TubeShaper<1>> shaper)
{
    return makeCurveIcon([&shaper](double x) {
        const double g = shaper->gain.current;
        return (nonlinearFunctions::TubeBaseFnc::value(g * x + shaper->offset.current) + shaper->outputOffset.current) / g;
    });
}

std::unique_ptr<juce::Drawable> ShaperTab::makeSaturationIcon(std::unique_ptr<SaturationIconShaper> shaper)
{
    // The function does not include the input gain, so x is scaled first.
    return makeCurveIcon([&shaper](double x) { return shaper->fnc.value(x * shaper->gain.current); });
}

std::unique_ptr<juce::Drawable> ShaperTab::makeStepsIcon(std::unique_ptr<Steps<1>> shaper)
{
    return makeCurveIcon([&shaper](double x) { return shaper->fnc.value(x); });
}

std::unique_ptr<juce::Drawable> ShaperTab::makeWavefoldIcon(std::unique_ptr<WaveFolder<1>> shaper)
{
    return makeCurveIcon([&shaper](double x) { return shaper->fnc.value(x); });
}

} // namespace dvfx
