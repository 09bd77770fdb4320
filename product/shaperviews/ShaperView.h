#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/DisplayAxis.h"
#include "dvfx/gui/GraphDisplay.h"
#include "dvfx/gui/PluginComponent.h"

#include <functional>
#include <vector>

namespace dvfx
{
class PluginEditor;
}

// The transfer curve of a shaper engine: output over input, both axes -1.1 .. 1.1, on a background
// that tints everything beyond full scale, with a tick grid, the zero lines, the identity diagonal
// and a small circle at the origin. The owner installs the curve provider; on every paint the view
// samples the input axis, lets the provider turn the inputs into outputs and draws the result. The
// stretch of the curve over the input range the active engine has recently processed ("min" and
// "max" of "shaperminmax", written by the processor's timer pass) is drawn bold in "dispsignal",
// the rest thin in "dispruler".
//
// Subclasses (views with handles or editable curves) override paint() and reuse the steps:
// paintAxes() for everything but the curve, makeCurvePoints() for the sampled curve and drawCurve()
// for any curve given as pixel points; inputAxis and outputAxis map values to pixels. The grid is
// cached by the graph display. Message thread only.
class ShaperView : public dvfx::GraphDisplay, public dvfx::PluginComponent
{
public:
    // Replaces every input value of the vector by the curve's output at that input.
    using CurveProvider = std::function<void(std::vector<float>&)>;

    // Pixel steps between samples: about 1.726 samples per pixel of width.
    static constexpr float sampleSpacing = 0.57937342f;

    explicit ShaperView(dvfx::PluginEditor* editor);
    ~ShaperView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // "dispbackground" over the whole view, "badsignalarea" outside the full-scale square.
    void paintBackground(juce::Graphics& g) override;
    // Ticks every 0.1 on both axes, labelled at 0.5, 1 and 1.5.
    void paintGrid(juce::Graphics& g) override;

    // The graph display's cached background and grid, the zero lines, the diagonal and the origin.
    void paintAxes(juce::Graphics& g);
    // The provider's curve sampled across the width as pixel points in increasing x (at least one
    // point for a view with a width); outputs that are no number sit at the vertical middle, the
    // others are kept within 10 px of the view.
    std::vector<juce::Point<float>> makeCurvePoints();
    // Draws a curve given as pixel points in increasing x: bold from about "min" to about "max" of
    // "shaperminmax" (nothing bold unless max lies right of min), thin elsewhere.
    void drawCurve(juce::Graphics& g, std::vector<juce::Point<float>>& points);

    // The default provider leaves the values as they are: the identity.
    CurveProvider curveProvider;

    // Both show -1.1 .. 1.1 (the single-precision 1.1): the input axis from the left edge to the
    // right, the output axis from the bottom edge up.
    dvfx::DisplayAxisLinear inputAxis;
    dvfx::DisplayAxisLinear outputAxis;

protected:
    // "shaperminmax" of "params", read only.
    dvfx::DataTree minMaxTree;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ShaperView)
};
