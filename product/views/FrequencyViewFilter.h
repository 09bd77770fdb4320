#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/GraphDragHandle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace dvfx
{
class Filter;
class FilterFactory;
} // namespace dvfx
class FrequencyView;
class GraphRotaryHandle;

// One filter band on the frequency view: a transparent overlay as large as the view that lets
// clicks through to it except on its own handles, computes the band's magnitude curve with a
// filter of the band's type and draws it.
//
// Handles: the band handle (the band letter) at the band's frequency and gain; while the band is
// selected, edge handles at the band edges for the types with a bandwidth, and a ring around the
// band handle that turns the poles or the slope. Gestures (on the band handle unless said):
//   press          shows the band in the filter section ("visibletab") and selects it (alone;
//                  Shift adds it when it already is the shown band)
//   drag           frequency (ratios kept across the selection) and gain
//   Shift+drag     along the axis the pointer first moved farther on only
//   right-drag, or drag with the B key held: bandwidth
//   Ctrl+press, double click: band on or off
//   right click    the "FILTER TYPE" menu
//   wheel          bandwidth, else poles, else slope
// A gesture changes the same property of every selected band. Every write goes through the
// processor's undo manager except the re-sent "selected" after a type change (so that the
// selection handles are rebuilt for the new type). Written values are clamped to their ranges;
// values read from the tree that are not finite or out of range are limited before they are used
// (no NaN reaches a path or a write).
//
// The curve follows the band's settings moved by the live modulation of the band's node: a
// modulation range wide enough to be seen shows one of its extremes per refresh, stepping through
// all combinations of extremes on successive refreshes. Message thread only; the node's
// modulation ranges are read as plain values.
class FrequencyViewFilter : public juce::Component, public dvfx::GraphHandleListener
{
public:
    // One property of every selected band, as values to change and write back together.
    struct BandValueSet
    {
        juce::Identifier property;
        std::vector<juce::ValueTree> bands;
        std::vector<float> values;

        // Clears the set and takes property and value of every band whose "selected" is true.
        void collectSelected(const juce::Identifier& property, const std::vector<juce::ValueTree>& allBands);
        void fill(float x);
        // Writes value i into band i through the undo manager (directly when it is null).
        void apply(juce::UndoManager* undoManager) const;
        void clear();
        bool empty() const noexcept { return bands.empty(); }
    };

    explicit FrequencyViewFilter(FrequencyView* view);
    ~FrequencyViewFilter() override;

    void bindToBand(juce::ValueTree bandTree);
    juce::ValueTree getBandTree() const { return band.getValueTree(); }
    bool isSelected() const;
    bool isBandEnabled() const;
    // Places and colours the handles and the caption from the band tree.
    void updateHandles();
    // Creates or deletes the edge handles and rings when "selected" or, while selected, the type
    // changed.
    void updateSelectionHandles();
    // Sets the band's "type" (a type of the factory not hidden from menus) with undo, follows a
    // caption that names the old type, and re-sends "selected" so the selection handles follow.
    static void setBandType(juce::ValueTree bandTree, int type, const dvfx::FilterFactory* factory,
                            juce::UndoManager* undoManager);

    // Recomputes the curve when the band's "timestamp" grew, or always with `force`.
    void update(bool force);
    // The band's curve (and its mirror for the position "in + out -"), called by the view's paint.
    void drawResponse(juce::Graphics& g);
    juce::Colour getPositionColour();

    void paint(juce::Graphics& g) override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;

    void graphHandlePressed(juce::Component* handle, int x, int y) override;
    void graphHandleMoved(juce::Component* handle, juce::Point<double> value) override;
    void graphHandleReleased(juce::Component* handle, const juce::MouseEvent& e) override;
    void graphHandleDoubleClicked(juce::Component* handle, const juce::MouseEvent& e) override;
    void graphHandleRightClicked(juce::Component* handle, const juce::MouseEvent& e) override;
    bool graphHandleDragAutoScroll(juce::Component* handle, int x, int y, int marginX, int marginY) override;
    void graphHandleMouseEnter(juce::Component* handle, const juce::MouseEvent& e) override;
    void graphHandleMouseExit(juce::Component* handle, const juce::MouseEvent& e) override;
    void graphHandleMouseWheelMove(juce::Component* handle, const juce::MouseEvent& e,
                                   const juce::MouseWheelDetails& wheel) override;

    juce::Component* getPressedHandle() const noexcept { return pressedHandle; }
    const std::vector<std::pair<float, float>>& getResponse() const noexcept { return response; }

    // Flag bits of the filter types read here.
    enum TypeFlags
    {
        usesBandwidth = 0x1,
        usesGain = 0x4,
        noFrequency = 0x10,
        usesPoles = 0x20,
        evenPoles = 0x40,
        usesSlope = 0x80,
        hiddenType = 0x8000,
        markerLeft = 0x10000,
        markerRight = 0x20000,
        captionLeft = 0x100000,
        captionRight = 0x200000,
        toneStack = 0x1000000
    };

    FrequencyView& view;
    dvfx::DataTree band;
    std::vector<juce::ValueTree> allBands;
    std::unique_ptr<dvfx::Filter> filter;
    std::unique_ptr<dvfx::GraphDragHandle> bandHandle;
    std::unique_ptr<dvfx::GraphDragHandle> lowerEdge, upperEdge;
    std::unique_ptr<GraphRotaryHandle> polesRing, slopeRing;
    bool evenPolesRange = false;
    std::unique_ptr<juce::Label> caption;
    float toneOffset = 0.0f;
    bool hovered = false;
    bool selectedState = false;
    int selectionHandlesType = -1; // the type the edge handles and rings were made for
    juce::Component* pressedHandle = nullptr;
    int axisLock = 0; // 0 free, 1 frequency only, 2 gain only
    juce::ValueTree pressCopy;
    BandValueSet frequencySet, gainSet, bandwidthSet, polesSet, slopeSet, frequencyRestore, gainRestore;

    // Curve.
    double lastTimestamp = -1.0;
    std::vector<float> frequencies;
    std::vector<std::pair<float, float>> response;
    juce::Path outlinePath, areaPath, centrePath;
    bool modulated = false;
    juce::uint32 cornerCounter = 0;

private:
    int bandIndex() const;
    int clampedType() const;
    int typeFlags() const;
    const dvfx::FilterFactory* getFactory() const;
    juce::UndoManager* getUndoManager() const;
    void replaceFilterForType();
    void pinGuides(juce::Point<float> centre, bool pinY);
    void unpinGuides();
    // Ctrl+press and double click: the band alone, or every selected band, on or off, with undo.
    void toggleEnabled();
    void dragBandHandle(juce::Point<double> value);
    void dragEdgeHandle(dvfx::GraphDragHandle* edge, double x);
    void turnRing(GraphRotaryHandle* ring, double v);
    void drawPaths(juce::Graphics& g, juce::Colour c, bool mirrored);
    // Whether the key that types "b" is held.
    static bool isBandwidthKeyDown();

    // The poles the wheel last wrote, with the fractions it carries between whole steps; used
    // again only while the band still holds the written whole number.
    std::vector<juce::ValueTree> wheelPolesBands;
    std::vector<float> wheelPolesCarried;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrequencyViewFilter)
};
