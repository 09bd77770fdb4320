#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/GraphDragHandle.h"
#include "product/processor/WavefoldController.h"
#include "product/shaperviews/ShaperView.h"
#include "product/shaperviews/WavefoldBreakpointList.h"

#include <memory>
#include <vector>

// The editable curve of the wavefold page: the wavefold transfer curve as the processor applies it
// now (modulation and output clip included), with a numbered handle on every breakpoint. Press a
// handle to select its breakpoint, drag it to move it (its neighbours are pushed to keep x
// increasing, and return when the drag comes back), double-click it to delete it (at least two
// stay), double-click empty space to add a breakpoint there, press empty space to select none. In
// symmetric mode ("asym" false) only x from 0 to 1 is edited and the engine mirrors the curve
// through the origin; in free mode x runs from -1 to 1.
//
// The curve is evaluated by a private wavefold node that belongs to no graph: a private controller
// keeps its breakpoints, mode and clip knee in step with "wavefold", and before each paint the view
// copies the live node's values (set value plus modulation offset) into it. Every edit is a write
// through the processor's undo manager. Message thread only.
class ShaperViewWavefoldEdit : public ShaperView
{
public:
    explicit ShaperViewWavefoldEdit(dvfx::PluginEditor* editor);
    ~ShaperViewWavefoldEdit() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Copies the live engine's current breakpoints into the private node and makes them effective.
    void copyLiveBreakpoints();
    // The private node's curve at input x, output clip included. Valid after copyLiveBreakpoints().
    double curveValue(double x) const;
    // The private node's x of breakpoint i as it applies it (the spacing corrected).
    double activeX(int i) const;

    int getNumHandles() const { return (int) handles.size(); }
    dvfx::GraphDragHandle* getHandle(int index) const;

private:
    void updateHandles();
    void configureDragHandle(int index);
    void breakpointPropertyChanged(juce::ValueTree& tree, const juce::Identifier& id);
    void selectBreakpoint(int index);
    void moveBreakpoint(int index, juce::Point<double> position);
    void removeBreakpoint(int index);
    WavefoldBreakpointList breakpoints();

    dvfx::DataTree wavefoldTree;
    dvfx::DataTree listTree;
    // Deleted after the handles, before the trees.
    dvfx::WavefoldController curveController;
    bool freeMode = false;
    std::vector<std::unique_ptr<dvfx::GraphDragHandle>> handles;
    // Every breakpoint's x when the last handle was pressed; emptied when the list changed under
    // the drag, which ends it.
    std::vector<float> dragStartPositions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ShaperViewWavefoldEdit)
};
