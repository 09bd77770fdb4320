#pragma once

#include "dvfx/dsp/AlignedBuffer.h"
#include "dvfx/gui/BorderlessPopup.h"
#include "dvfx/gui/FreqDisplay.h"
#include "dvfx/gui/GraphDragHandle.h"
#include "dvfx/gui/PluginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace dvfx
{
class PluginEditor;
}
class FrequencyViewFilter;

// The spectrum and filter graph of the frequency section: a logarithmic frequency axis across
// ("freqrange" of "analyzer"), the filter gain scale on the right (+-"filterviewrange" dB, changed
// with a 250 ms animation while shown) and the spectrum level scale on the left ("gainrange").
// It draws the published spectra of the "analyzer" children (input and output as one pair that
// shows where the processing added or removed level, the two dynamics inputs as lines), tilted
// by "analyzertilt", then each filter band's curve (its FrequencyViewFilter overlay) and the sum
// of the enabled bands. A drag over the empty graph selects bands by a rubber band (Shift adds to
// the selection); dragging to the left or right edge scrolls the frequency range.
//
// Axes: the base's frequencyAxis; `gainAxis` is the base's levelAxis (filter curves and band
// handles), `spectrumAxis` the base's leftLevelAxis (spectra).
//
// Writes: "selected" of the bands and "filterviewrange" through the undo manager; the
// "freqrange" range without it while auto-scrolling. Threads: message thread only. The published
// spectra are copied into the view's own buffers under the view's own lock (`spectrumLock`),
// which paint holds while it draws them; nothing the audio thread takes is ever locked here.
class FrequencyView : public dvfx::FreqDisplay,
                      public dvfx::PluginComponent,
                      public dvfx::BorderlessPopupListener,
                      public juce::Button::Listener
{
public:
    static constexpr int numOverlays = 3;

    explicit FrequencyView(dvfx::PluginEditor* editor);
    ~FrequencyView() override;

    // The periodic step (every editor timer tick while the section is shown): the range
    // animation, pending mouse-guide changes, the end of the Shift latch.
    void timerUpdate();

    // Writes "selected" = `selected` to every band other than `except` that differs; gives the
    // number of bands changed.
    int setBandsSelected(const juce::ValueTree& except, bool selected);

    // Creates the three overlays when missing, binds overlay i to band i, listens to the bands
    // and asks each overlay to refresh its curve (`full`: recompute it in any case).
    void updateFilterOverlays(bool full);

    bool autoScroll(int x, int y, int marginX, int marginY) override;
    void updateMouseGuides() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    void resized() override;
    void paintGrid(juce::Graphics& g) override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void buttonClicked(juce::Button* button) override;
    void popupClosed(dvfx::BorderlessPopup*) override {}

    FrequencyViewFilter* getOverlay(int index) const;
    // The tilt of an "analyzertilt" value in dB per octave (0 for values outside 0..3).
    static float tiltSlope(int index) noexcept;

    dvfx::PluginEditor& editor;
    dvfx::DisplayAxisLinear& gainAxis;
    dvfx::DisplayAxisLinear& spectrumAxis;

    juce::ValueTree analyzerTree, freqRangeTree, gainRangeTree;
    dvfx::AlignedBuffer<float> spectrumPre { 64 }, spectrumPost { 64 }, spectrumDynA { 64 }, spectrumDynB { 64 };
    juce::CriticalSection spectrumLock;
    dvfx::AlignedBuffer<float> pixelsA { 64 }, pixelsB { 64 };
    std::vector<float> frequencyPoints;
    std::vector<std::pair<float, float>> bandSum;
    std::vector<std::unique_ptr<FrequencyViewFilter>> overlays;
    std::unique_ptr<dvfx::GraphDisplayMouseGuide> levelGuide, gainGuide, frequencyGuide;
    juce::TextButton rangeButton { "new button" };
    float animStart = 20.0f;
    float animTarget = 20.0f;
    double animStartMs = 0.0;
    std::pair<float, float> dragAnchor, dragPoint;
    bool dragging = false;
    juce::Array<juce::ValueTree> bandsAtDragStart;
    bool shiftDragLatch = false;

private:
    // Sets an axis's range, keeping its maximum above its minimum.
    static void setAxisRange(dvfx::DisplayAxis& axis, double minimum, double maximum);
    void setGainRange(float v);
    void rebuildFrequencyPoints();
    // The bands ("filters" children) as they are now.
    std::vector<juce::ValueTree> currentBands() const;

    // Turns n spectrum values into pixel rows (sanitised, tilted); false when there is nothing.
    int toPixels(const dvfx::AlignedBuffer<float>& values, dvfx::AlignedBuffer<float>& pixels);
    void applyTilt(float step, float* pixels, float* second, int n);
    void drawSpectrum(juce::Graphics& g, const dvfx::AlignedBuffer<float>& values, juce::Colour colour);
    void drawSpectrumPair(juce::Graphics& g, const dvfx::AlignedBuffer<float>& input,
                          const dvfx::AlignedBuffer<float>& output, juce::Colour inputLouder,
                          juce::Colour outputLouder, juce::Colour both);
    void drawSpectrumLine(juce::Graphics& g, const dvfx::AlignedBuffer<float>& values, juce::Colour colour);
    void fillRegion(juce::Graphics& g, int state, juce::Colour inputLouder, juce::Colour outputLouder);
    void drawBandSum(juce::Graphics& g);
    void showRangeMenu();

    // The bands are listened to through their parent (a listener stays with the ValueTree object
    // it was added to, so the parent's handle is kept here once).
    juce::ValueTree filtersTree;
    juce::Path scratchPath, regionPath, sumOutline, sumArea, sumCentre;
    std::vector<juce::Point<float>> collectedPoints;
    float animValue = 20.0f; // the range the gain axis shows (before its max > min correction)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrequencyView)
};

// Adds a 1-pixel line from p0 to p1 to `path` as a closed outline with blunted ends that reach
// half a pixel beyond the end points (nothing for a segment shorter than 0.1 px). Filled together,
// the segments of a polyline draw it without doubled alpha where they meet.
void addLineSegment(juce::Path& path, juce::Point<float> p0, juce::Point<float> p1);
