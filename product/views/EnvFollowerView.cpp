/*
 * Builds the control panel of an envelope follower and binds it to one node of the value tree. The
 * constructor sets up the widgets from the tables below but connects no data; attachToData() has
 * to follow before a control edits anything. From then on the node is the shared state: knobs,
 * mode buttons and meter drags write to it, and its property callbacks update the meter's knee,
 * range and level and enable or disable controls by mode. The owner has to keep calling
 * stepLevelMeter() for the meter to decay.
 */
#include "product/views/EnvFollowerView.h"

#include "dvfx/dsp/EnvelopeDetectors.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/PluginEditor.h"
#include "dvfx/gui/ValueWidgetRules.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Ranges.h"

namespace ids = dvfx::ids;

namespace
{
// Help texts with ** around emphasised words. Those for threshold, window, lookahead, knee and
// range are used twice, for the control and for its caption, so that hovering over either shows
// the same help.
const char* const thresholdTip = "The **threshold level**. Once the signal level goes above the threshold level (with "
                                 "taking the softknee value into consideration) the dynamics module will produce an "
                                 "output signal that is not zero.";
const char* const windowTip = "The **size** of the **time window** to use for signal level analysis.\nIn peak mode this "
                              "is the signal dilation (=peak hold) time. In RMS and transient modes, it is the RMS "
                              "window size.";
const char* const attackTip = "The **attack time** of the dynamics section. This sets the time the output signal takes "
                              "to rise by 10 dB and can be used to smoothen the output signal.";
const char* const releaseTip = "The **release time** of the dynamics section. This sets the time the output signal "
                               "takes to fall by 10 dB and can be used to smoothen the output signal.";
const char* const outputTip = "Output amplification factor.";
const char* const lookaheadTip = "The **lookahead** time of the level detection algorithm. If above zero, the other "
                                 "audio going through the plugin gets delayed and this time is reported as latency to "
                                 "the host. Not all hosts support latency compensation and some need to restart "
                                 "playback to adjust.";
const char* const softKneeTip = "The dB range of the **softknee** section. The higher this value the smoother the "
                                "transition from uncompressed to compressed.";
const char* const rangeTip = "The maximum **range** to detect. Once the signal raises above threshold + range, the env "
                             "detector output is constant.";
const char* const sidechainTip = "Use the sidechain/external signal for dynamics detection. This only works if set up "
                                 "properly in the host application.";
const char* const listenTip = "Pre-listen to the signal at the input of the dynamics detection section.\nThe input is "
                              "directly connected to the plugin output. If **ext** is enabled, the sidechain is "
                              "routed directly to the output.";

// One row of the mode switch: component name, visible text, help text and the sides on which the
// button joins its neighbours.
struct ModeButtonInfo
{
    const char* name;
    const char* text;
    const char* tooltip;
    // A combination of juce::Button::ConnectedEdgeFlags bits.
    int connectedEdges;
};

// Row m describes modeButtons[m], which is also registered in modeGroup with the value m. The
// order must therefore match the mode constants; swapping two rows would put the wrong label on a
// mode. The outer buttons join on one side only, the inner two on both.
const ModeButtonInfo modeInfo[EnvFollowerView::numModes] {
    { "new button", "peak",
      "**peak** hold mode: This captures fast transients and dynamics in the audio.\nPeak/Maximum sample values are "
      "held for the time set up by the size parameter.",
      juce::Button::ConnectedOnRight },
    { "new button", "rms",
      "**rms** (root mean square): For the duration of the size parameter, squared samples values are summed and the "
      "sum is divided by the size.\nrms mode is good for slower material and corresponds to the energy contained in "
      "the signal.",
      juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight },
    { "new button", "trans",
      "**trans** mode detects transients in the audio - percussive attacks only.\nIn this mode the size parameter "
      "defines the scale of transients to capture. The transient mode only captures transients above the threshold.",
      juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight },
    { "thru mode", "thru",
      "**thru** mode feeds the dynamics input to the output without any processing.\n This allows using the sidechain "
      "input as a modulation signal in modular hosts.",
      juce::Button::ConnectedOnLeft },
};

// Positions in both captionInfo and the captions array. A new caption needs an entry here, a row
// at the same place in the table and bounds in resized().
enum CaptionIndex
{
    threshCaption = 0,
    kneeCaption,
    rangeCaption,
    sizeCaption,
    aheadCaption,
    attackCaption,
    releaseCaption,
    outCaption
};

struct CaptionInfo
{
    const char* name;
    const char* text;
    bool centredRight;
    // May be null, in which case the caption gets no tooltip.
    const char* tooltip;
};

// In the order of CaptionIndex. The first five stand to the left of their value boxes and are
// right-aligned against them; the last three are centred above their knobs.
const CaptionInfo captionInfo[8] {
    { "new label", "thresh", true, thresholdTip }, { "new label", "knee\n", true, softKneeTip },
    { "Range", "range", true, rangeTip },          { "new label", "size", true, windowTip },
    { "new label", "ahead", true, lookaheadTip },  { "new label", "at", false, nullptr },
    { "new label", "rel", false, nullptr },        { "new label", "out", false, nullptr },
};

// Common look of the rotary controls. The range of 0..1 without steps is only a starting state, as
// attachToData() attaches each control with its own parameter range.
void configureRotary(juce::Slider& slider, const char* tooltip)
{
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
    slider.setRange(0.0, 1.0, 0.0);
    slider.setTooltip(tooltip);
}
} // namespace

EnvFollowerView::EnvFollowerView(dvfx::PluginEditor& editor)
{
    setPluginEditor(&editor);

    configureRotary(threshold, thresholdTip);
    configureRotary(softKnee, softKneeTip);
    configureRotary(range, rangeTip);
    configureRotary(window, windowTip);
    configureRotary(lookahead, lookaheadTip);
    configureRotary(attackKnob, attackTip);
    configureRotary(releaseKnob, releaseTip);
    configureRotary(outputKnob, outputTip);
    for (auto* slider : std::initializer_list<juce::Slider*> { &outputKnob, &softKnee, &lookahead })
        slider->setColour(juce::Slider::backgroundColourId, juce::Colours::transparentBlack);

    for (int m = 0; m < numModes; ++m)
    {
        auto& button = modeButtons[(size_t) m];
        button.setName(modeInfo[m].name);
        button.setButtonText(modeInfo[m].text);
        button.setTooltip(modeInfo[m].tooltip);
        button.setConnectedEdges(modeInfo[m].connectedEdges);
        // Lets a click light the button; that only one of the four stays lit is the job of
        // modeGroup.
        button.setClickingTogglesState(true);
    }

    levelMeter.setName("new component");
    levelMeter.setSliderStyle(juce::Slider::LinearBar);
    // The slider and the meter inside it each have their own orientation flag, and both have to
    // agree for the flat bar.
    levelMeter.horizontal = true;
    auto& meter = *levelMeter.meter;
    meter.horizontal = true;
    meter.setRange(10.0f, -60.0f, 60.0f, -60.0f);
    // Nothing has been measured yet: the held peak starts at the rest level too.
    meter.peak[0] = meter.peak[1] = meter.restLevel;
    // The labels drop the minus sign to save room: the mark at -20 dB reads "20".
    for (int db : { 0, -20, -40, -60 })
        meter.addMark((float) db, juce::String(-db), 3.0f);
    meter.setText("dB");
    meter.setColors(getColor(ids::dispbackground.toString()), getColor(ids::dispruler.toString()));
    meter.barColour = getColor(ids::dispsignal.toString());

    sidechainButton.setButtonText("ex");
    sidechainButton.setTooltip(sidechainTip);
    listenButton.setButtonText("L");
    listenButton.setTooltip(listenTip);
    const auto speaker = dvfx::makeSpeakerIcon(juce::Colours::black);
    listenButton.setImages(speaker.get());

    // Runs over the captions array and reads the table with the same index, so captionInfo needs
    // at least as many rows as there are captions.
    for (size_t c = 0; c < captions.size(); ++c)
    {
        auto& caption = captions[c];
        caption.setName(captionInfo[c].name);
        caption.setText(captionInfo[c].text, juce::dontSendNotification);
        // The panel's small captions ("thresh" in 40 px): the widget font, with a narrow border.
        caption.setFont(juce::Font(13.0f, juce::Font::plain));
        caption.setBorderSize({ 1, 1, 1, 3 });
        caption.setJustificationType(captionInfo[c].centredRight ? juce::Justification::centredRight
                                                                 : juce::Justification::centred);
        caption.setEditable(false, false, false);
        if (captionInfo[c].tooltip != nullptr)
            caption.setTooltip(captionInfo[c].tooltip);
    }

    for (auto* c : std::initializer_list<juce::Component*> { &sidechainButton, &listenButton, &levelMeter, &threshold,
                                                             &softKnee, &range, &window, &lookahead, &attackKnob,
                                                             &releaseKnob, &outputKnob })
        addAndMakeVisible(c);
    for (auto& button : modeButtons)
        addAndMakeVisible(button);
    for (auto& caption : captions)
        addAndMakeVisible(caption);

    // The general colours come first; the text colour for the five value boxes is set afterwards
    // so that it is not overwritten.
    applyColorsToChildren(*this);
    const auto text = getColor(ids::textmain.toString());
    for (auto* label : { &threshold, &softKnee, &range, &window, &lookahead })
        label->setTextColor(text);

    // The button's index doubles as the value that stands for its mode in the "dynamode" property
    // once the group is attached.
    for (int m = 0; m < numModes; ++m)
        modeGroup.addButton(&modeButtons[(size_t) m], m);

    // Two independent switches, in contrast to the mode buttons: either can be on without the
    // other. Their states are tied to the node in attachToData().
    sidechainButton.setClickingTogglesState(true);
    listenButton.setClickingTogglesState(true);
    listenButton.setIconMargin(1.0f);

    // Comes last because it runs resized(), which places all the children.
    setSize(227, 108);
}

EnvFollowerView::~EnvFollowerView() = default;

// Places the value boxes and mode buttons at fixed positions from the top left, while the knobs
// and their captions hang from the bottom edge. Only the level meter takes up extra width.
void EnvFollowerView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    sidechainButton.setBounds(2, 3, 20, 14);
    listenButton.setBounds(22, 3, 17, 14);
    // Starts at 39, where the listen button ends, and leaves 2 px on the right: at a width of 227
    // it is 186 wide and ends at 225.
    levelMeter.setBounds(39, 4, w - 41, 12);
    threshold.setBounds(49, 19, 46, 18);
    softKnee.setBounds(49, 36, 46, 18);
    range.setBounds(49, 53, 46, 18);
    window.setBounds(50, 71, 46, 18);
    lookahead.setBounds(50, 88, 46, 18);
    // The four buttons touch without gaps, as their connected edges require: 100 + 32 = 132, + 24
    // = 156, + 30 = 186. Changing one width means moving all the buttons to its right.
    modeButtons[peak].setBounds(100, 23, 32, 16);
    modeButtons[rms].setBounds(132, 23, 24, 16);
    modeButtons[trans].setBounds(156, 23, 30, 16);
    modeButtons[thru].setBounds(186, 23, 28, 16);
    attackKnob.setBounds(92, h - 50, 42, 42);
    releaseKnob.setBounds(136, h - 50, 42, 42);
    outputKnob.setBounds(180, h - 50, 42, 42);

    captions[threshCaption].setBounds(9, 19, 40, 18);
    captions[kneeCaption].setBounds(9, 36, 40, 18);
    captions[rangeCaption].setBounds(9, 53, 40, 18);
    captions[sizeCaption].setBounds(-1, 71, 50, 18);
    captions[aheadCaption].setBounds(-1, 88, 50, 18);
    // The captions reach 4 px into the knobs' bounds: at a height of 108 they cover y 42 to 62,
    // and the knobs start at 58.
    captions[attackCaption].setBounds(92, h - 66, 42, 20);
    captions[releaseCaption].setBounds(136, h - 66, 42, 20);
    captions[outCaption].setBounds(180, h - 66, 42, 20);
}

// Connects every control to the given follower node and registers the callbacks that keep the
// meter and the enabled states current. Edits by the attached controls go through the undo
// manager. The index only decides whether the controls are tagged with parameter ids.
void EnvFollowerView::attachToData(int index, juce::ValueTree node)
{
    auto* undoManager = getUndoManager();
    // Bound before anything else, since the meter's drag handlers and all callbacks below work
    // through nodeTree.
    nodeTree.setTree(node, undoManager);
    // The ids used below are fixed numbers that belong to the follower with index 0. Tagging
    // another follower with them would make two panels claim the same parameters.
    const bool tagged = index == 0;
    const auto tag = [tagged](juce::Component& c, int parameterIndex) {
        if (tagged)
            dvfx::setParameterId(c, parameterIndex);
    };

    outputKnob.attachWithParamRange(node, ids::amp, &dvfx::pr::envAmp, undoManager);
    // The arc is drawn from 1, the factor that leaves the output unchanged, so that boosting and
    // lowering show as opposite directions. A reset returns to the same point.
    outputKnob.setArcOriginValue(1.0f);
    outputKnob.setResetValue(1.0);
    tag(outputKnob, 73);

    window.attachWithParamRange(node, ids::windowtime, &dvfx::pr::envWindowTime, "Size", undoManager);
    window.setResetValue(20.0);
    tag(window, 69);
    attackKnob.attachWithParamRange(node, ids::attack, &dvfx::pr::envAttack, undoManager);
    attackKnob.setResetValue(10.0);
    tag(attackKnob, 70);
    releaseKnob.attachWithParamRange(node, ids::release, &dvfx::pr::envRelease, undoManager);
    releaseKnob.setResetValue(100.0);
    tag(releaseKnob, 71);
    softKnee.attachWithParamRange(node, ids::softknee, &dvfx::pr::envSoftKnee, "softknee", undoManager);
    softKnee.setResetValue(10.0);
    tag(softKnee, 72);
    lookahead.attachWithParamRange(node, ids::lookahead, &dvfx::pr::envLookahead, "lookahead", undoManager);
    lookahead.setResetValue(0.0);
    tag(lookahead, 74);
    threshold.attachWithParamRange(node, ids::threshold, &dvfx::pr::envThreshold, "threshold", undoManager);
    threshold.setResetValue(-10.0);
    tag(threshold, 68);
    range.attachWithParamRange(node, ids::range, &dvfx::pr::envRange, "range", undoManager);
    // Taken from the range object and not written as a number, so the reset value stays at the
    // upper end if the limits change.
    range.setResetValue((double) dvfx::pr::envRange.getMaximum());

    // A second editor for the threshold: the bar and the threshold box are attached to the same
    // property, so moving one moves the other. This is also why both carry id 68.
    levelMeter.attachToProperty(node, ids::threshold, undoManager);
    tag(levelMeter, 68);
    // A drag on the meter delivers a plain number, so it is limited here before it is stored. The
    // write then comes back through the "range" callback below, which means the meter shows the
    // limited value and not the raw mouse position.
    levelMeter.onRangeExtentDrag = [this](double extent) {
        nodeTree[ids::range] = dvfx::valuewidget::clampToRange(dvfx::pr::envRange, extent);
    };
    // Works like the range drag: limit, store, and let the "softknee" callback redraw the meter.
    levelMeter.onKneeWidthDrag = [this](double width) {
        nodeTree[ids::softknee] = dvfx::valuewidget::clampToRange(dvfx::pr::envSoftKnee, width);
    };

    modeGroup.attachToProperty(node, ids::dynamode, undoManager);
    // All four buttons get the same id because together they set one parameter.
    for (auto& button : modeButtons)
        tag(button, 67);
    // Applied at once: a follower already in "thru" mode opens with its idle controls disabled.
    nodeTree.addPropertyCallback(ids::dynamode, [this](const juce::var& mode) { applyMode(mode); });

    // The toggle state and the property share one value from here on, so a click changes the node
    // and a change of the node moves the button, with no callback needed in either direction.
    sidechainButton.getToggleStateValue().referTo(nodeTree.getPropertyAsValue(ids::sidechain, false));
    listenButton.getToggleStateValue().referTo(nodeTree.getPropertyAsValue(ids::sidechainlisten, false));

    // The meter keeps its own copies of knee and range for drawing. These two callbacks refresh
    // the copies whoever made the change: a knob, a drag on the meter or an undo.
    nodeTree.addPropertyCallback(ids::softknee, [this](const juce::var& value) {
        levelMeter.kneeWidth = (float) (double) value;
        levelMeter.repaint();
    });
    nodeTree.addPropertyCallback(ids::range, [this](const juce::var& value) {
        levelMeter.rangeExtent = (float) (double) value;
        levelMeter.repaint();
    });
    // The node holds the input level as an amplitude, while the meter's scale is in dB, so it is
    // converted first; 0.1 gives about -20.
    nodeTree.addPropertyCallback(ids::insignal, [this](const juce::var& value) {
        levelMeter.meter->setLevel((float) levelInDb((double) value));
    });
}

// Disables the controls that have no use while the input is passed straight through, together with
// their captions.
void EnvFollowerView::applyMode(const juce::var& mode)
{
    // Only "thru" counts as inactive; any other number, even an unknown one, leaves the controls
    // enabled.
    const bool active = (int) mode != thru;
    // The mode buttons are left out on purpose of use: if they were disabled too, there would be
    // no way back out of "thru" from this panel. Lookahead, output, "ex" and "L" also stay enabled
    // in every mode.
    for (auto* c : std::initializer_list<juce::Component*> {
             &threshold, &softKnee, &range, &window, &attackKnob, &releaseKnob, &captions[threshCaption],
             &captions[kneeCaption], &captions[rangeCaption], &captions[sizeCaption], &captions[attackCaption],
             &captions[releaseCaption], &levelMeter })
        c->setEnabled(active);
}

// Moves the meter's decay on by one call. The view starts no timer of its own, so without regular
// calls the display would not fall back after a peak.
void EnvFollowerView::stepLevelMeter()
{
    levelMeter.meter->updateDecay();
}

// The one place where the meter's level is converted. It uses the fast conversion, which is enough
// for a display that is refreshed often.
double EnvFollowerView::levelInDb(double amplitude) noexcept
{
    return dvfx::fastGainToDb(amplitude);
}
