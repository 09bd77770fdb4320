#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/PluginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class FenwarpAudioProcessor;
class ShaperView;

namespace dvfx
{

class ComboBoxLargeItems;
class ComboBoxVT;
class IconButtonVT;
class PluginEditor;
class dvKnob2;
template <int N>
class HarmonicDistorter;
template <int N>
class TubeShaper;
template <int N>
class Steps;
template <int N>
class WaveFolder;
// The saturation picture's shaper: the "classic" soft-knee shape of one channel.
struct SaturationIconShaper;

// Base of the five engine pages. Binds the page to "params" with the processor's undo manager and
// builds what every page shares: the engine selector, an invisible combo box laid over the page's
// title whose menu lists the five engines, each with a small picture of its transfer curve.
// Choosing one writes "shapertype" (one undo step; the engine already active records nothing),
// which makes the shaper section switch pages; every page's selector follows "shapertype".
// Message thread only.
class ShaperTab : public juce::Component, public PluginComponent
{
public:
    // Menu item ids of the engines: the "shapertype" value + 1000.
    static constexpr int firstEngineItemId = 1000;
    static constexpr int numEngines = 5;

    explicit ShaperTab(PluginEditor* editor);
    ~ShaperTab() override;

    // Called by every page's constructor near its end with the selector it created over its title
    // and its delta-mode button (which the page binds itself): fills the selector's menu, makes it
    // transparent, tags it with the host parameter "Shaper Type" and binds it to "shapertype".
    void setupCommonControls(ComboBoxLargeItems* engineSelector, juce::Button* deltaButton);

    // The tooltip of every page's delta-mode toggle.
    static const juce::String deltaTooltip;

protected:
    // Pieces the pages share.
    // A label that is not editable, in the regular face at `height`.
    static std::unique_ptr<juce::Label> makeLabel(const juce::String& text, float height, juce::Justification justification);
    // Selector settings of the pages: not editable, centred, empty while nothing is selected.
    static void setupSelector(juce::ComboBox& selector, juce::Justification justification);
    // The six clip types in menu order, "tape" before "classic", each with its stored value.
    static void addClipTypeItems(ComboBoxVT& selector);
    // Binds a clip-type selector to `typeProperty` of `engineTree` and keeps the clipper's knee knob
    // in step with the type (at once and on every change): enabled unless the type is "off", bound
    // to `kneeProperty` with the clip-knee range while the type is "clip" and with the knee range
    // otherwise.
    void bindClipper(DataTree& engineTree, ComboBoxVT& selector, const juce::Identifier& typeProperty, dvKnob2& knee,
                     const juce::Identifier& kneeProperty);
    // The delta-mode toggle: the delta icon in "buttoncontent" with a margin of 1.5, bound to
    // "deltamode" of "params".
    void setupDeltaToggle(IconButtonVT& toggle);
    // Installs the page's curve in its view and makes the engine controller's "timestamp" (written
    // by the processor's timer pass while modulation moves the engine) repaint it.
    void connectCurveView(ShaperView& view, DataTree& engineTree, std::function<void(std::vector<float>&)> curve);
    // The product processor, whose engine controllers hold the live engine nodes; null for another
    // processor.
    FenwarpAudioProcessor* getFenwarpProcessor();

    // "params" with the processor's undo manager; pages bind their delta-mode button to it.
    DataTree paramsTree;
    // The page's selector (owned by the page), null until setupCommonControls.
    ComboBoxLargeItems* engineSelector = nullptr;

private:
    void setupShaperTypeMenu();

    // Each takes a configured one-channel shaper, draws its curve into a 40 x 40 picture and
    // deletes the shaper.
    std::unique_ptr<juce::Drawable> makeHarmonicIcon(std::unique_ptr<HarmonicDistorter<1>> shaper);
    std::unique_ptr<juce::Drawable> makeTubeIcon(std::unique_ptr<TubeShaper<1>> shaper);
    std::unique_ptr<juce::Drawable> makeSaturationIcon(std::unique_ptr<SaturationIconShaper> shaper);
    std::unique_ptr<juce::Drawable> makeStepsIcon(std::unique_ptr<Steps<1>> shaper);
    std::unique_ptr<juce::Drawable> makeWavefoldIcon(std::unique_ptr<WaveFolder<1>> shaper);
    // The common picture of a curve on -1..1 (top +1, bottom -1).
    std::unique_ptr<juce::Drawable> makeCurveIcon(const std::function<double(double)>& curve);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ShaperTab)
};

} // namespace dvfx
