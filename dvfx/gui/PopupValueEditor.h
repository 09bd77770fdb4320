#pragma once

#include "dvfx/gui/BorderlessPopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// The editable value line of the popup value editor. Return (and the loss of focus, which the
// label takes as Return) commits twice: first the text from before the edit, then the edited
// text when it differs, so that every Return reaches the widget, an unchanged text too. When its
// text editor goes away, the popup around it is told to close.
class LabelPVE : public juce::Label
{
public:
    using juce::Label::Label;

protected:
    void editorAboutToBeHidden(juce::TextEditor* textEditor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& textEditor) override;
};

// Typed value entry over a widget: a small rounded box with a title (name and unit) and a
// one-line editor holding the value text, shown in a borderless popup inside the plug-in editor.
// Return hands the text to the widget's label (whose listener parses and writes it), Escape
// discards it; the popup closes when editing ends, on a click outside it, or when its window loses
// the focus. Message thread only.
class PopupValueEditor : public juce::Component,
                         public BorderlessPopupListener,
                         public juce::TextEditor::Listener,
                         public juce::Label::Listener
{
public:
    PopupValueEditor();
    ~PopupValueEditor() override;

    // Opens the editor centred over `targetArea` (in `parent`'s coordinates; `parent` is required,
    // normally the plug-in editor) with the editor's text selected for typing. The committed text
    // goes to `targetLabel` with a synchronous change message when given, else to `listener`'s
    // labelTextChanged. A target label, or a listener that is a component, deleted while the popup
    // is open is not touched. The returned editor belongs to its popup.
    static PopupValueEditor* launch(const juce::String& title, const juce::String& text, juce::Rectangle<int> targetArea,
                                    juce::Component* parent, juce::Label::Listener* listener, juce::Label* targetLabel);

    void setColours(juce::Colour background, juce::Colour text);

    void resized() override;
    void paint(juce::Graphics& g) override;
    void labelTextChanged(juce::Label* label) override;
    void popupClosed(BorderlessPopup*) override {}

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    LabelPVE& getValueLabel() noexcept { return valueLabel; }

private:
    juce::Label::Listener* listener = nullptr;
    // Set when `listener` is a component: it is called only while that component exists.
    juce::Component::SafePointer<juce::Component> listenerComponent;
    bool listenerIsComponent = false;
    juce::Component::SafePointer<juce::Label> targetLabel;
    bool hasTargetLabel = false;
    juce::Colour backgroundColour { 0xffffffff };
    juce::Colour textColour { 0xff000000 };
    juce::Label titleLabel;
    LabelPVE valueLabel;
    juce::Path outline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PopupValueEditor)
};

} // namespace dvfx
