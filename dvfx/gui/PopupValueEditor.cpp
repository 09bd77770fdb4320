/*
 * Shows a small box for typing a value and hands the text to a label or a listener. launch builds
 * and colours the box, places it in a popup and opens the text editor; from then on the label's
 * editing events drive everything. Return leads to labelTextChanged, which picks the receiver, and
 * the end of editing posts the close command to the popup.
 */
#include "dvfx/gui/PopupValueEditor.h"

#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/PathShapes.h"
#include "dvfx/gui/PluginComponent.h"

#include <cmath>

namespace dvfx
{

void LabelPVE::editorAboutToBeHidden(juce::TextEditor* textEditor)
{
    juce::Label::editorAboutToBeHidden(textEditor);
    // The close is posted, not run at once: on Return, JUCE hides the text editor before it
    // reports the edited text, so the label has to outlive this call.
    if (auto* valueEditor = findParentComponentOfClass<PopupValueEditor>())
        if (auto* popup = valueEditor->findParentComponentOfClass<BorderlessPopup>())
            popup->postCommandMessage(BorderlessPopup::closeCommand);
}

void LabelPVE::textEditorReturnKeyPressed(juce::TextEditor& textEditor)
{
    // The label still holds the old text here: changing 4500 to 5000 passes on 4500 now and 5000
    // from the base call. The receiver may delete this label in the first step, hence the safe
    // pointer.
    const juce::Component::SafePointer<juce::Label> self(this);
    if (auto* valueEditor = findParentComponentOfClass<PopupValueEditor>())
        valueEditor->labelTextChanged(this);
    if (self != nullptr)
        juce::Label::textEditorReturnKeyPressed(textEditor);
}

//==================================================================================================
PopupValueEditor::PopupValueEditor()
    : titleLabel("new label", TRANS("Freq Hz")), valueLabel("new label", TRANS("4500\n"))
{
    for (auto* label : { &titleLabel, static_cast<juce::Label*>(&valueLabel) })
    {
        addAndMakeVisible(label);
        label->setFont(makeRegularFont15());
        label->setJustificationType(juce::Justification::centredLeft);
        label->setColour(juce::TextEditor::textColourId, juce::Colours::black);
        label->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
        label->setColour(juce::Label::textColourId, textColour);
    }
    titleLabel.setEditable(false, false, false);
    // The last argument makes a loss of focus commit the text instead of discarding it.
    valueLabel.setEditable(true, true, false);
    valueLabel.addListener(this);

    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    setSize(120, 40);
}

PopupValueEditor::~PopupValueEditor()
{
    valueLabel.removeListener(this);
}

PopupValueEditor* PopupValueEditor::launch(const juce::String& title, const juce::String& text,
                                           juce::Rectangle<int> targetArea, juce::Component* parent,
                                           juce::Label::Listener* listener, juce::Label* targetLabel)
{
    jassert(parent != nullptr);
    // jassert acts only in debug builds, so callers must expect null in a release build.
    if (parent == nullptr)
        return nullptr;

    auto* editor = new PopupValueEditor();
    editor->targetLabel = targetLabel;
    // The safe pointer turns null when the label is deleted; the flag still tells that case from
    // "no label given".
    editor->hasTargetLabel = targetLabel != nullptr;
    editor->titleLabel.setText(title, juce::dontSendNotification);
    editor->valueLabel.setText(text, juce::dontSendNotification);

    const auto selection = findColorFor(parent, "selectionmain");
    editor->valueLabel.setColour(juce::TextEditor::highlightColourId, selection);
    editor->valueLabel.setColour(juce::TextEditor::focusedOutlineColourId, selection);

    // A title 90.2 pixels wide gives 91 + 16 = 107; one of 50 gives 66 and is raised to 80.
    const auto titleWidth = (int) std::ceil(editor->titleLabel.getFont().getStringWidthFloat(title));
    editor->setSize(std::max(titleWidth + 16, 80), editor->getHeight());
    editor->setColours(findColorFor(parent, "popupbackground"), findColorFor(parent, "popuptext"));

    new BorderlessPopupCallback(editor, targetArea, parent, editor);

    editor->listener = listener;
    // A listener that is no component cannot be watched this way and must outlive the popup.
    editor->listenerComponent = dynamic_cast<juce::Component*>(listener);
    editor->listenerIsComponent = editor->listenerComponent != nullptr;
    // Comes last because the text editor takes its text and colours from the label when it is
    // created.
    editor->valueLabel.showEditor();
    return editor;
}

void PopupValueEditor::setColours(juce::Colour background, juce::Colour text)
{
    backgroundColour = background;
    textColour = text;
    titleLabel.setColour(juce::Label::textColourId, text);
    valueLabel.setColour(juce::Label::textColourId, text);
    valueLabel.setColour(juce::Label::textWhenEditingColourId, text);
    valueLabel.setColour(juce::TextEditor::highlightedTextColourId, text);
    valueLabel.setColour(juce::CaretComponent::caretColourId, text);
    repaint();
}

void PopupValueEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    titleLabel.setBounds(0, 4, w, 15);
    valueLabel.setBounds(4, h - 19, w - 8, 15);
    // Without clearing, each resize would add another rectangle. The inset of 1 keeps the 0.8 wide
    // stroke inside the bounds.
    outline.clear();
    addRoundedRectanglePath(outline, 1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 4.0f, 4.0f, true, true, true, true);
}

void PopupValueEditor::paint(juce::Graphics& g)
{
    g.setColour(backgroundColour);
    g.fillPath(outline);
    g.setColour(textColour.withAlpha((juce::uint8) 153));
    g.strokePath(outline, juce::PathStrokeType(0.8f));
}

void PopupValueEditor::labelTextChanged(juce::Label* label)
{
    if (label != &valueLabel)
        return;
    // A given target label rules out the listener, even once that label has been deleted.
    if (hasTargetLabel)
    {
        if (targetLabel != nullptr)
            targetLabel->setText(valueLabel.getText(), juce::sendNotificationSync);
    }
    else if (listener != nullptr && (! listenerIsComponent || listenerComponent != nullptr))
        listener->labelTextChanged(&valueLabel);
}

} // namespace dvfx
