/*
 * Builds the controls of one LFO, draws the waveform icons as vector paths and binds everything to
 * the LFO's data node. The constructor sets up the children, puts the buttons into two radio
 * groups and sizes the panel; attachToData then connects knobs and groups to their properties. The
 * rate knob is the exception: its range depends on the sync mode, so a callback on that property
 * attaches it through updateFrequencyKnob. That method relies on the node and undo manager that
 * attachToData has stored in nodeTree.
 */
#include "product/views/LFOView.h"

#include "dvfx/gui/PluginEditor.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Ranges.h"

#include <cmath>
#include <vector>

namespace ids = dvfx::ids;

namespace
{
// A waveform drawn as a polyline in a 30 x 20 box centred on y = 0 (y grows downwards), stroked 2
// units wide with mitred joints and butt ends.
std::unique_ptr<juce::DrawablePath> makeWaveformIcon(const std::vector<juce::Point<float>>& points, juce::Colour colour)
{
    juce::Path line;
    // Needs at least one point; front() on an empty list is undefined.
    line.startNewSubPath(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        line.lineTo(points[i]);
    // The stroke is turned into a closed outline, so the icon needs only a fill colour.
    juce::Path outline;
    juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath(outline, line);
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath(outline);
    icon->setFill(colour);
    return icon;
}

// One period of the waveform as corner points for the icon. A number outside the enum gets the
// random hold shape, as that is the default case.
std::vector<juce::Point<float>> waveformPoints(int waveform)
{
    switch (waveform)
    {
        case LFOView::sine:
        {
            std::vector<juce::Point<float>> points { { 0.0f, 0.0f } };
            // One unit per step; 30 times the factor is about 2 pi, so the box holds one full
            // period. The minus puts the first half-wave above the axis, as y grows downwards.
            for (int x = 0; x < 30; ++x)
                points.push_back({ (float) x, -10.0f * std::sin(0.20943953f * (float) x) });
            // The loop stops at x = 29, so the end on the axis is added by hand.
            points.push_back({ 30.0f, 0.0f });
            return points;
        }
        case LFOView::triangle: return { { 0, 0 }, { 7.5f, -10 }, { 22.5f, 10 }, { 30, 0 } };
        // Starts and ends on the axis, so the vertical edges at both sides are drawn too.
        case LFOView::square: return { { 0, 0 }, { 0, -10 }, { 15, -10 }, { 15, 10 }, { 30, 10 }, { 30, 0 } };
        // Three steps of 10 units at the levels 5, 10 and -10, a fixed picture of random values.
        default: return { { 0, -3 }, { 0, 5 }, { 10, 5 }, { 10, 10 }, { 20, 10 }, { 20, -10 }, { 30, -10 }, { 30, -2 } };
    }
}

struct WaveformButtonInfo
{
    const char* text;
    const char* tooltip;
    // Sides on which the button joins a neighbour; the first and last have one, the middle two
    // have both.
    int connectedEdges;
};

// Indexed by the Waveform value, so the entries must keep the order of the enum.
const WaveformButtonInfo waveformInfo[LFOView::numWaveforms] {
    { "sin", "Generate a sine waveform.", juce::Button::ConnectedOnRight },
    { "tri", "Generate a triangle waveform.", juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight },
    { "sqr", "Generate a square waveform.", juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight },
    { "r&h",
      "Generate a random hold waveform. This works like a square waveform but instead of switching between -1 and 1, "
      "on every switch a random value is used.",
      juce::Button::ConnectedOnLeft },
};

// Sets up what all four knobs share. The range 0 to 1 with interval 0 is continuous; the
// parameter's own range is passed in when the knob is attached.
void configureKnob(dvfx::dvKnob2& knob, const char* tooltip)
{
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
    knob.setRange(0.0, 1.0, 0.0);
    // The phase text holds the degree sign as two UTF-8 bytes, which the plain String constructor
    // would not accept as one character.
    knob.setTooltip(juce::String::fromUTF8(tooltip));
}

void configureCaption(juce::Label& caption, const juce::String& text, juce::Justification justification)
{
    caption.setText(text, juce::dontSendNotification);
    caption.setFont(juce::Font(13.0f, juce::Font::plain));
    caption.setJustificationType(justification);
    caption.setEditable(false, false, false);
}
} // namespace

LFOView::LFOView(dvfx::PluginEditor& editor)
{
    setPluginEditor(&editor);

    configureKnob(frequencyKnob, "The lfo frequency in hertz in **free** mode. In **sync** mode this value is multiplied "
                                 "with the duration of one beat to get the lfo wavelength.");
    configureKnob(smoothingKnob, "lfo smoothing time in % relative to the lfo wavelength (= 1/freq).");
    configureKnob(phaseKnob, "lfo phase as a percentage of 360\xc2\xb0 (25% = 90\xc2\xb0)");
    configureKnob(amplitudeKnob, "lfo output amplitude.");

    configureCaption(frequencyCaption, "freq", juce::Justification::centred);
    configureCaption(smoothingCaption, "smooth", juce::Justification::centred);
    configureCaption(phaseCaption, "phase", juce::Justification::centred);
    configureCaption(amplitudeCaption, "amp", juce::Justification::centred);
    configureCaption(typeCaption, "type", juce::Justification::centredRight);

    freeButton.setButtonText("free");
    freeButton.setTooltip("Generate the lfo from an internal clock. The LFO frequency defined in Hertz.");
    freeButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    syncButton.setButtonText("sync");
    syncButton.setTooltip("Sync the lfo tempo to the host song tempo. The frequency is defined as a factor multiplied "
                          "with the host beat tempo.");
    syncButton.setConnectedEdges(juce::Button::ConnectedOnLeft);

    for (int w = 0; w < numWaveforms; ++w)
    {
        auto& button = waveformButtons[(size_t) w];
        button = std::make_unique<dvfx::IconButtonVT>(juce::String());
        button->setButtonText(waveformInfo[w].text);
        button->setTooltip(waveformInfo[w].tooltip);
        button->setConnectedEdges(waveformInfo[w].connectedEdges);
    }

    for (auto* c : std::initializer_list<juce::Component*> { &freeButton, &syncButton, &frequencyCaption, &frequencyKnob,
                                                             &amplitudeCaption, &amplitudeKnob, &smoothingCaption,
                                                             &smoothingKnob, &phaseCaption, &phaseKnob })
        addAndMakeVisible(c);
    for (auto& button : waveformButtons)
        addAndMakeVisible(*button);
    addAndMakeVisible(typeCaption);

    // Works on the children, so it comes after all of them have been added.
    applyColorsToChildren(*this);

    // Each button is registered with its own Waveform value, so the order of these calls does not
    // matter.
    typeGroup.addButton(waveformButtons[square].get(), square);
    typeGroup.addButton(waveformButtons[sine].get(), sine);
    typeGroup.addButton(waveformButtons[triangle].get(), triangle);
    typeGroup.addButton(waveformButtons[randomHold].get(), randomHold);
    // The numbers are those of "syncmode": updateFrequencyKnob takes 1 as synced.
    syncGroup.addButton(&syncButton, 1);
    syncGroup.addButton(&freeButton, 0);

    // Calls resized, which dereferences the waveform buttons, so they must exist by now.
    setSize(227, 108);

    const auto iconColour = getColor(ids::buttoncontent.toString());
    for (int w = 0; w < numWaveforms; ++w)
    {
        const auto icon = makeWaveformIcon(waveformPoints(w), iconColour);
        waveformButtons[(size_t) w]->setImages(icon.get());
        waveformButtons[(size_t) w]->setIconMargin(1.0f);
    }
}

LFOView::~LFOView() = default;

// The left-hand controls and the type row have fixed places, while phase and amplitude are
// measured from the right edge: at width 227 their knobs start at 121 and 173.
void LFOView::resized()
{
    const int w = getWidth();
    freeButton.setBounds(6, 20, 27, 16);
    syncButton.setBounds(33, 20, 28, 16);
    for (int i = 0; i < numWaveforms; ++i)
        waveformButtons[(size_t) i]->setBounds(137 + 20 * i, 7, 20, 18);
    typeCaption.setBounds(88, 6, 50, 20);
    frequencyCaption.setBounds(8, 41, 50, 20);
    frequencyKnob.setBounds(12, 58, 42, 42);
    smoothingCaption.setBounds(60, 41, 50, 20);
    smoothingKnob.setBounds(64, 58, 42, 42);
    phaseCaption.setBounds(w - 110, 41, 50, 20);
    phaseKnob.setBounds(w - 106, 58, 42, 42);
    amplitudeCaption.setBounds(w - 58, 41, 50, 20);
    amplitudeKnob.setBounds(w - 54, 58, 42, 42);
}

void LFOView::attachToData(int lfoIndex, juce::ValueTree lfoNode)
{
    auto* undoManager = getUndoManager();
    nodeTree.setTree(lfoNode, undoManager);
    // Each LFO takes six consecutive host parameters: the amplitude is 78 for index 0 and 84 for
    // index 1.
    const int base = 6 * lfoIndex;

    amplitudeKnob.attachWithParamRange(lfoNode, ids::amp, &dvfx::pr::lfoAmp, undoManager);
    dvfx::setParameterId(amplitudeKnob, 78 + base);
    amplitudeKnob.setResetValue(100.0);

    phaseKnob.attachWithParamRange(lfoNode, ids::offset, &dvfx::pr::percent, undoManager);
    dvfx::setParameterId(phaseKnob, 79 + base);
    phaseKnob.setResetValue(0.0);

    smoothingKnob.attachWithParamRange(lfoNode, ids::smoothing, &dvfx::pr::percent, undoManager);
    dvfx::setParameterId(smoothingKnob, 77 + base);
    smoothingKnob.setResetValue(0.0);

    typeGroup.attachToProperty(lfoNode, ids::type, undoManager);
    syncGroup.attachToProperty(lfoNode, ids::syncmode, undoManager);
    // The four buttons set one property, so they share one parameter index; the same holds for
    // free and sync below.
    for (auto& button : waveformButtons)
        dvfx::setParameterId(*button, 75 + base);
    dvfx::setParameterId(freeButton, 80 + base);
    dvfx::setParameterId(syncButton, 80 + base);

    // The rate knob is not attached here, because its range is known only from the sync mode.
    nodeTree.addPropertyCallback(ids::syncmode, [this](const juce::var& value) { updateFrequencyKnob(value); });
    dvfx::setParameterId(frequencyKnob, 76 + base);
}

void LFOView::updateFrequencyKnob(const juce::var& syncMode)
{
    // A missing property arrives as a void var, which converts to 0 and so means Hz.
    const bool synced = (int) syncMode == 1;
    frequencyCaption.setText(synced ? "ratio" : "freq", juce::dontSendNotification);
    // Both modes use the same "freq" property and differ only in the range. The stored number is
    // not converted here when the mode changes.
    frequencyKnob.attachWithParamRange(nodeTree.getValueTree(), ids::freq, synced ? &dvfx::pr::lfoRatio : &dvfx::pr::lfoFreq,
                                       nodeTree.getUndoManager());
    frequencyKnob.setResetValue(1.0);
}
