#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace dvfx
{

class BorderlessPopup;

// Told when a borderless popup has closed. Holders keep weak references: a listener destroyed
// while its popup is open is simply not called.
class BorderlessPopupListener
{
public:
    virtual ~BorderlessPopupListener() { masterReference.clear(); }
    virtual void popupClosed(BorderlessPopup* popup) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(BorderlessPopupListener)
};

// A frameless box inside a parent component (the plug-in editor) that shows one content
// component centred over a target area, kept inside the parent, and runs modally: a click
// outside it, Escape, or the close command ends it (it hides at once; its callback then deletes
// it). The content is not owned. Message thread only.
class BorderlessPopup : public juce::Component
{
public:
    // The command that closes a popup; posting it to a popup that is gone does nothing.
    static constexpr int closeCommand = 0x4f83ef4b;

    // Adds the content as child, puts itself on top of the parent's children over the target
    // area (parent coordinates) and becomes visible.
    BorderlessPopup(juce::Component* content, juce::Rectangle<int> targetArea, juce::Component* parent);

    // Centres the content's size on `target`, moved so that it stays inside `parentArea` (its left
    // or top edge wins when it is larger), and cut to the parent area's size.
    void updatePlacement(juce::Rectangle<int> target, juce::Rectangle<int> parentArea);

    bool hitTest(int x, int y) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void moved() override;
    void childBoundsChanged(juce::Component* child) override;
    void handleCommandMessage(int commandId) override;
    void inputAttemptWhenModal() override;
    void focusGained(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    juce::Component* getContent() const noexcept { return content; }
    // Whether the popup or its content has had the keyboard focus at some time.
    bool hasHeldFocus() const noexcept { return heldFocus; }

private:
    void close();

    juce::Component* content = nullptr;
    juce::Rectangle<int> targetArea;
    juce::Rectangle<int> parentArea;
    bool heldFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BorderlessPopup)
};

// Shows a content component in a borderless popup and owns both until the popup closes: it is the
// popup's modal callback, which JUCE's modal manager owns and deletes (with the popup and the
// content) after the modal state ended. Every 200 ms it checks that the popup still holds the
// keyboard focus: once it has held it and lost it (its window lost the focus, for instance to
// another application), the popup is closed. A popup that has not had the focus yet (opened in a
// window in the back) waits for it.
class BorderlessPopupCallback : public juce::ModalComponentManager::Callback, private juce::Timer
{
public:
    // Takes ownership of `content`, shows the popup in `parent` and enters its modal state with the
    // keyboard focus; from then on the modal manager owns this object. `listener` (usually the
    // content's own listener part; may be null) hears popupClosed when it still exists.
    BorderlessPopupCallback(juce::Component* content, juce::Rectangle<int> targetArea, juce::Component* parent,
                            BorderlessPopupListener* listener);
    ~BorderlessPopupCallback() override;

    void modalStateFinished(int returnValue) override;

    BorderlessPopup& getPopup() noexcept { return popup; }

private:
    void timerCallback() override;

    std::unique_ptr<juce::Component> content;
    BorderlessPopup popup;
    juce::WeakReference<BorderlessPopupListener> listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BorderlessPopupCallback)
};

} // namespace dvfx
