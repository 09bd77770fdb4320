/*
 * Routes the mouse events that land on a transparent cover to the sibling control under the
 * pointer. A press stores its control in currentChild, drags compare the control now under the
 * pointer with it and hand the press over when they differ, and the release clears it. Between
 * events currentChild is also the fallback target when the pointer is over no control. Adding a
 * control resizes the container, and resized() keeps the cover the same size.
 */
#include "dvfx/gui/DragDistributionContainer.h"

namespace dvfx
{

DragDistributionContainer::Cover::Cover() = default;

// Bounds and point can be compared directly because resized() gives the cover the container's
// origin and size. The fallback keeps a drag alive while the pointer is in a gap or outside the
// container.
juce::Component* DragDistributionContainer::Cover::findChildAt(juce::Point<int> point)
{
    if (auto* container = dynamic_cast<DragDistributionContainer*>(getParentComponent()))
        for (auto* child : container->getChildren())
            if (child != this && child->getBounds().contains(point))
                return child;
    return currentChild.get();
}

void DragDistributionContainer::Cover::mouseMove(const juce::MouseEvent& e)
{
    if (auto* c = findChildAt(e.getPosition()))
        c->mouseMove(e.getEventRelativeTo(c));
}

void DragDistributionContainer::Cover::mouseDown(const juce::MouseEvent& e)
{
    if (auto* c = findChildAt(e.getPosition()))
    {
        c->mouseDown(e.getEventRelativeTo(c));
        currentChild = c;
    }
}

void DragDistributionContainer::Cover::mouseDrag(const juce::MouseEvent& e)
{
    if (auto* c = findChildAt(e.getPosition()))
    {
        auto* previous = currentChild.get();
        if (previous != c)
        {
            // Hand the press over: the child being left is released where the pointer last was on
            // it, the child being entered is pressed where the pointer is now.
            if (previous != nullptr)
            {
                // The mouse-up handler may delete the control it is called on, so currentChild is
                // read again afterwards; the weak reference then gives null and the mouse-exit is
                // skipped.
                previous->mouseUp(e.withNewPosition(lastDragPosition.toFloat()).getEventRelativeTo(previous));
                if (auto* stillThere = currentChild.get())
                    stillThere->mouseExit(e.getEventRelativeTo(stillThere));
            }
            // Guards against the entered control being deleted by its own mouse-enter or
            // mouse-down handler. In that case currentChild becomes null and the drag below is not
            // forwarded.
            const juce::Component::SafePointer<juce::Component> entered(c);
            c->mouseEnter(e.getEventRelativeTo(c));
            if (entered != nullptr)
                entered->mouseDown(e.getEventRelativeTo(entered));
            currentChild = entered.getComponent();
        }
        if (auto* current = currentChild.get())
            current->mouseDrag(e.getEventRelativeTo(current));
    }
    // Stored last, because a hand-over above needs the position of the preceding drag event.
    lastDragPosition = e.getPosition();
}

void DragDistributionContainer::Cover::mouseUp(const juce::MouseEvent& e)
{
    if (auto* c = findChildAt(e.getPosition()))
        c->mouseUp(e.getEventRelativeTo(c));
    // Cleared only after the lookup, so that a release outside all controls still reaches the one
    // that was pressed.
    currentChild = nullptr;
}

void DragDistributionContainer::Cover::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (auto* c = findChildAt(e.getPosition()))
        c->mouseDoubleClick(e.getEventRelativeTo(c));
}

void DragDistributionContainer::Cover::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel event that arrives while a control is still handling one is dropped, so forwarding
    // cannot recurse.
    if (inWheelEvent)
        return;
    inWheelEvent = true;
    if (auto* c = findChildAt(e.getPosition()))
        c->mouseWheelMove(e.getEventRelativeTo(c), wheel);
    inWheelEvent = false;
}

juce::String DragDistributionContainer::Cover::getTooltip()
{
    if (auto* client = dynamic_cast<juce::TooltipClient*>(findChildAt(getMouseXYRelative())))
        return client->getTooltip();
    return {};
}

//==================================================================================================
DragDistributionContainer::DragDistributionContainer()
{
    // Keeps the cover above controls that are added later.
    cover.setAlwaysOnTop(true);
    addAndMakeVisible(cover);
}

void DragDistributionContainer::resized()
{
    cover.setBounds(getLocalBounds());
}

void DragDistributionContainer::addChildKeepingPosition(juce::Component& child)
{
    // Read before addChildComponent() below changes the parent; both conversions of the child's
    // bounds depend on it.
    auto* oldParent = child.getParentComponent();
    auto* space = getParentComponent();
    const auto inSpace = [&](juce::Rectangle<int> area) {
        return oldParent != nullptr && space != nullptr ? space->getLocalArea(oldParent, area) : area;
    };
    const auto childBounds = child.getBounds();
    auto wanted = inSpace(childBounds).expanded(childMargin);
    wanted.setSize(std::max(0, wanted.getWidth()), std::max(0, wanted.getHeight()));

    const auto current = getBounds();
    // The first child sets the bounds outright, so whatever position the container had before is
    // not enclosed.
    if (childCount == 0 || current.isEmpty())
    {
        if (childCount == 0 || ! wanted.isEmpty())
            setBounds(wanted);
    }
    else if (! wanted.isEmpty())
    {
        // Moving the container's top left corner would carry its children along, so they are
        // shifted back by the same amount. With current at (10, 10) sized 50 x 20 and wanted at
        // (4, 8) sized 20 x 20, the union starts at (4, 8) and shift is (6, 2): a child at (2, 2)
        // goes to (8, 4) and stays at (12, 12) in the parent.
        const auto grown = wanted.getUnion(current);
        const auto shift = current.getPosition() - grown.getPosition();
        setBounds(grown);
        for (auto* held : getChildren())
            if (held != &cover)
                held->setTopLeftPosition(held->getPosition() + shift);
    }

    // The child's old bounds, now in the container's own coordinates.
    child.setBounds(oldParent != nullptr ? getLocalArea(oldParent, childBounds) : childBounds);
    addChildComponent(child);
    ++childCount;
}

} // namespace dvfx
