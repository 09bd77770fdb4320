#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// A container that lets one mouse drag sweep across a row of controls: a transparent cover on top
// of all other children takes every mouse event over the container and hands it to the control
// under the pointer. During a drag, the control being left gets a mouse-up and a mouse-exit and
// the control being entered a mouse-enter and a mouse-down, so several level bars are set in one
// stroke. The cover also serves the tooltip of the control under the pointer, and the editor looks
// through it when the host asks which parameter lies under the mouse. The controls are owned by
// the container's owner. Message thread only.
class DragDistributionContainer : public juce::Component
{
public:
    class Cover : public juce::Component, public juce::TooltipClient
    {
    public:
        Cover();

        // The first of the container's children (in child-list order, the cover skipped) whose
        // bounds contain `point` (container coordinates; left and top edges included, visibility
        // ignored); else the child holding the current press (null when none).
        juce::Component* findChildAt(juce::Point<int> point);

        void mouseMove(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void mouseDoubleClick(const juce::MouseEvent& e) override;
        void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        juce::String getTooltip() override;

        // The child that holds the current press; a child deleted meanwhile reads as none.
        juce::WeakReference<juce::Component> currentChild;
        bool inWheelEvent = false;
        juce::Point<int> lastDragPosition;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Cover)
    };

    DragDistributionContainer();

    void resized() override;

    // Moves `child` into the container so that it keeps its place on screen: the container grows
    // to enclose the child's bounds plus childMargin (moving the children it holds so that none
    // moves on screen), then takes the child (behind the cover) and counts it.
    void addChildKeepingPosition(juce::Component& child);

    int childCount = 0;
    int childMargin = 2;
    Cover cover;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DragDistributionContainer)
};

} // namespace dvfx
