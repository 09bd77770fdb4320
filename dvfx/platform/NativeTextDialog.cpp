#include "dvfx/platform/NativeTextDialog.h"

namespace dvfx
{

namespace
{
int unitsOf(juce::juce_wchar c) noexcept
{
    return c >= 0x10000 ? 2 : 1;
}

// Lets typed and pasted text into the field only as far as the whole text stays within the limit;
// line breaks become spaces (the field holds one line).
class Utf16LimitFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override
    {
        const int kept = utf16Length(editor.getText()) - utf16Length(editor.getHighlightedText());
        juce::String single = newInput.replaceCharacters("\r\n", "  ");
        return limitToUtf16Units(single, nativeTextDialogMaxUnits - kept);
    }
};

// The dialog window. It is deleted by the modal manager after its callback has run.
class TextDialogWindow : public juce::AlertWindow, private juce::ComponentListener
{
public:
    static constexpr const char* fieldName = "text";

    TextDialogWindow(const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                     juce::Component* ownerComponent)
        : juce::AlertWindow(title, prompt, juce::MessageBoxIconType::NoIcon, ownerComponent), owner(ownerComponent)
    {
        addTextEditor(fieldName, limitToUtf16Units(initialText, nativeTextDialogMaxUnits));
        auto* field = getTextEditor(fieldName);
        field->setInputFilter(new Utf16LimitFilter(), true);
        field->setMultiLine(false);

        addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
        addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));

        if (owner != nullptr)
        {
            owner->addComponentListener(this);
            if (auto* top = owner->getTopLevelComponent(); top != nullptr && top->isAlwaysOnTop())
                setAlwaysOnTop(true);
        }
    }

    ~TextDialogWindow() override
    {
        if (owner != nullptr)
            owner->removeComponentListener(this);
    }

    // The field takes the keyboard focus with its text selected once the window is shown; when the
    // window manager activates the window only later, it takes it then.
    void focusField()
    {
        auto* field = getTextEditor(fieldName);
        if (field != nullptr && isShowing() && ! field->hasKeyboardFocus(false))
        {
            field->grabKeyboardFocus();
            field->selectAll();
        }
    }

    juce::String getEnteredText() const
    {
        return limitToUtf16Units(getTextEditor(fieldName)->getText(), nativeTextDialogMaxUnits);
    }

private:
    void activeWindowStatusChanged() override
    {
        juce::AlertWindow::activeWindowStatusChanged();
        if (isActiveWindow() && ! focusedOnce)
        {
            focusedOnce = true;
            focusField();
        }
    }

    // A dialog whose owner went would belong to nothing: it ends as if cancelled.
    void componentBeingDeleted(juce::Component& component) override
    {
        component.removeComponentListener(this);
        owner = nullptr;
        exitModalState(0);
    }

    juce::Component::SafePointer<juce::Component> owner;
    bool focusedOnce = false;
};
} // namespace

int utf16Length(const juce::String& text)
{
    int units = 0;
    for (auto c : text)
        units += unitsOf(c);
    return units;
}

juce::String limitToUtf16Units(const juce::String& text, int maxUnits)
{
    int units = 0;
    int characters = 0;
    for (auto c : text)
    {
        if (units + unitsOf(c) > maxUnits)
            return text.substring(0, characters);
        units += unitsOf(c);
        ++characters;
    }
    return text;
}

void showNativeTextDialog(const std::string& title, const std::string& prompt, const std::string& initialText,
                          juce::Component* owner, std::function<void(int, std::string)> result)
{
    const auto fromUtf8 = [](const std::string& s) { return juce::String::fromUTF8(s.data(), (int) s.size()); };
    auto* window = new TextDialogWindow(fromUtf8(title), fromUtf8(prompt), fromUtf8(initialText), owner);
    const juce::Component::SafePointer<TextDialogWindow> safeWindow(window);

    window->enterModalState(true, juce::ModalCallbackFunction::create([safeWindow, result = std::move(result)](int button) {
                                if (! result)
                                    return;
                                if (button == 1 && safeWindow != nullptr)
                                    result(0, safeWindow->getEnteredText().toStdString());
                                else
                                    result(1, std::string());
                            }),
                            true);

    window->focusField();
}

} // namespace dvfx
