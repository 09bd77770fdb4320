#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/GraphDragHandle.h"
#include "product/processor/SaturationController.h"
#include "product/shaperviews/ShaperView.h"

#include <memory>
#include <vector>

namespace dvfx
{

// The curve view of the saturation page: the saturation engine's transfer curve as the processor
// applies it now, modulation included, with two handles that set the positive floor (at x = 1) and
// the negative floor (at x = -1) on the graph. The curve comes from a private saturation node that
// belongs to no graph: a private controller keeps it in step with "saturation" (type and links),
// and before each paint the view copies the live node's values (set value plus modulation offset)
// into it. The handles show the stored floors; a thin stem with a dot shows where modulation has
// moved each floor. Fixed size 202 x 202. Message thread only.
class ShaperViewSaturation : public ShaperView
{
public:
    explicit ShaperViewSaturation(PluginEditor* editor);
    ~ShaperViewSaturation() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Copies the live engine's current values into the curve node and makes them effective.
    void updateCurveNode();
    // The curve node's output at input x (its active shape at x times its drive gain); 0 for an
    // unknown type. Valid after updateCurveNode().
    double curveValue(double x) const;
    // The curve node's floor levels in effect (the upper one, and the lower one as a magnitude).
    double floorLevel(bool upper) const;

    // The floor gain of a floor in dB as the engine applies it: 10^(-d/20), d limited to 0..60.
    static double floorGain(double dB);
    // The floor in dB of a level on the graph: -20 log10(v) for v > 0 (1000 otherwise), limited to
    // the floor range 0..60.
    static double floorForLevel(double level);

    GraphDragHandle& getFloorHandle(bool positive) { return positive ? *floorPosHandle : *floorNegHandle; }

private:
    void positionHandles();
    void dragFloorPos(juce::Point<double> position);
    void dragFloorNeg(juce::Point<double> position);

    DataTree tree;
    SaturationController curveController;
    std::unique_ptr<GraphDragHandle> floorPosHandle;
    std::unique_ptr<GraphDragHandle> floorNegHandle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ShaperViewSaturation)
};

} // namespace dvfx
