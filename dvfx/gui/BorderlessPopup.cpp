/*
 * Shows a content component centred over a target area, kept inside its parent, as a modal popup.
 * Escape, an input attempt outside or lost focus all end in close(), which leaves the modal state;
 * JUCE then calls modalStateFinished on the BorderlessPopupCallback, which informs the listener.
 * That callback object holds both popup and content, and JUCE deletes it after the modal state
 * ends, so it must be created with new.
 */
#include "dvfx/gui/BorderlessPopup.h"

namespace dvfx
{

BorderlessPopup::BorderlessPopup(juce::Component* contentToShow, juce::Rectangle<int> target, juce::Component* parent)
    : content(contentToShow)
{
    addAndMakeVisible(content);
    parent->addChildComponent(this);
    toFront(false);
    // Placement reads the content's size, so the content must be sized before it gets here.
    updatePlacement(target, parent->getLocalBounds());
    setVisible(true);
}

void BorderlessPopup::updatePlacement(juce::Rectangle<int> target, juce::Rectangle<int> parentBounds)
{
    targetArea = target;
    parentArea = parentBounds;

    const int contentWidth = content->getWidth();
    const int contentHeight = content->getHeight();
    int x = target.getX() + target.getWidth() / 2 - contentWidth / 2;
    int y = target.getY() + target.getHeight() / 2 - contentHeight / 2;

    // Content wider than the parent starts at its left edge and is cut to its width. Otherwise x
    // stops where the content still fits: 200 wide in a parent from 0 to 550 goes no further than
    // 350.
    const int maxX = parentArea.getWidth() - contentWidth < 1 ? parentArea.getX() : parentArea.getRight() - contentWidth;
    const int maxY = parentArea.getY() + std::max(0, parentArea.getHeight() - contentHeight);
    x = std::min(std::max(x, parentArea.getX()), maxX);
    y = std::min(std::max(y, parentArea.getY()), maxY);

    setBounds(x, y, std::min(parentArea.getWidth(), contentWidth), std::min(parentArea.getHeight(), contentHeight));
}

bool BorderlessPopup::hitTest(int x, int y)
{
    return getLocalBounds().contains(x, y);
}

bool BorderlessPopup::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    // The false also accepts a popup that has another modal component above it. Escape is consumed
    // either way.
    if (isCurrentlyModal(false))
        inputAttemptWhenModal();
    return true;
}

void BorderlessPopup::resized()
{
    content->setTopLeftPosition(0, 0);
    repaint();
}

void BorderlessPopup::moved()
{
    repaint();
}

void BorderlessPopup::childBoundsChanged(juce::Component*)
{
    // Content that changes its size is centred anew over the remembered target.
    updatePlacement(targetArea, parentArea);
}

void BorderlessPopup::handleCommandMessage(int commandId)
{
    if (commandId == closeCommand)
        close();
}

void BorderlessPopup::inputAttemptWhenModal()
{
    close();
}

void BorderlessPopup::focusGained(FocusChangeType)
{
    // Stays set once the popup or a child has had the focus, so the timer does not close a popup
    // that never received it.
    heldFocus = true;
}

void BorderlessPopup::focusOfChildComponentChanged(FocusChangeType)
{
    if (hasKeyboardFocus(true))
        heldFocus = true;
}

void BorderlessPopup::close()
{
    exitModalState(0);
    setVisible(false);
}

//==================================================================================================
BorderlessPopupCallback::BorderlessPopupCallback(juce::Component* contentToOwn, juce::Rectangle<int> targetArea,
                                                 juce::Component* parent, BorderlessPopupListener* popupListener)
    : content(contentToOwn), popup(contentToOwn, targetArea, parent), listener(popupListener)
{
    popup.setVisible(true);
    // The last argument keeps JUCE from deleting the popup, which is a member of this object.
    popup.enterModalState(true, this, false);
    startTimer(200);
}

BorderlessPopupCallback::~BorderlessPopupCallback()
{
    stopTimer();
    // Parent and popup hold plain pointers to their children, so both links are cut before the
    // members are destroyed.
    if (auto* parent = popup.getParentComponent())
        parent->removeChildComponent(&popup);
    popup.removeChildComponent(content.get());
}

void BorderlessPopupCallback::modalStateFinished(int)
{
    stopTimer();
    // The listener may be gone by now; the popup still exists during this call.
    if (auto* l = listener.get())
        l->popupClosed(&popup);
}

void BorderlessPopupCallback::timerCallback()
{
    // JUCE's own focus state: a window that loses the focus (to another window or application)
    // takes it from its components. Whether the process counts as the foreground one is no test:
    // on some systems that state is not kept for a plug-in's window.
    if (popup.hasHeldFocus() && ! popup.hasKeyboardFocus(true) && popup.isVisible())
        popup.postCommandMessage(BorderlessPopup::closeCommand);
}

} // namespace dvfx
