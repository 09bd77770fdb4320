// The text-entry dialog in a real window over an editor: typing into it, the ways it ends (Return,
// Escape, its buttons, the close box, the owner going away), what it reports and how often, its
// place over the owner and the limit of 511 UTF-16 code units.

#include "dvfx/platform/NativeTextDialog.h"
#include "gui/support/EditorHarness.h"

#include <optional>

namespace
{
using namespace fwtest::gui;

struct Outcome
{
    int cancelled = -1;
    std::string text;
    int calls = 0;
};

class TextDialog : public ToolkitFixture
{
protected:
    // Opens the dialog over the editor and waits until it is on screen with its field focused.
    juce::AlertWindow& open(const std::string& initialText, juce::Component* owner = nullptr)
    {
        dvfx::showNativeTextDialog("Add preset to menu.", "Edit the name here.", initialText,
                                   owner != nullptr ? owner : &editor(), [this](int cancelled, std::string text) {
                                       outcome.cancelled = cancelled;
                                       outcome.text = std::move(text);
                                       ++outcome.calls;
                                   });
        auto* dialog = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        EXPECT_NE(dialog, nullptr) << "the dialog is modal";
        if (dialog == nullptr)
            throw std::runtime_error("no dialog");
        const auto focused = [&] { return dialog->isShowing() && field(*dialog).hasKeyboardFocus(false); };
        // Right after the previous dialog closed, the window manager may still hand the focus
        // back to the editor's window: bring the new one forward again as a user's click would.
        if (! pumpUntil(focused, 1500))
            dialog->toFront(true);
        EXPECT_TRUE(pumpUntil(focused));
        // The field's own change messages from filling it are delivered before a user can type.
        pump(50);
        return *dialog;
    }

    static juce::TextEditor& field(juce::AlertWindow& window) { return *window.getTextEditor("text"); }

    static juce::Button& button(juce::AlertWindow& window, const juce::String& text)
    {
        auto* found = findChild<juce::TextButton>(window, [&](juce::TextButton& b) { return b.getButtonText() == text; });
        if (found == nullptr)
            throw std::runtime_error("no button " + text.toStdString());
        return *found;
    }

    bool ended() { return pumpUntil([this] { return outcome.calls > 0; }); }

    Outcome outcome;
};

TEST_F(TextDialog, TypedTextIsReportedOnReturnOrOk)
{
    for (const bool withReturn : { true, false })
    {
        outcome = {};
        auto& dialog = open("Init");
        EXPECT_EQ(field(dialog).getText(), "Init");
        EXPECT_EQ(field(dialog).getHighlightedText(), "Init") << "the whole initial text is selected";
        EXPECT_EQ(dialog.getName(), "Add preset to menu.");

        input::typeText("Warm Lead");
        input::pressKey(juce::KeyPress(juce::KeyPress::leftKey));
        input::typeText("s");
        if (withReturn)
            input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
        else
            input::click(button(dialog, "OK"), input::centreOf(button(dialog, "OK")));

        ASSERT_TRUE(ended()) << (withReturn ? "Return" : "OK");
        EXPECT_EQ(outcome.cancelled, 0);
        EXPECT_EQ(outcome.text, "Warm Leasd");
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

TEST_F(TextDialog, EveryOtherEndIsACancelWithoutText)
{
    const std::pair<const char*, std::function<void(juce::AlertWindow&)>> ends[] = {
        { "Escape", [](juce::AlertWindow&) { input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey)); } },
        { "Cancel", [](juce::AlertWindow& w) { input::click(button(w, "Cancel"), input::centreOf(button(w, "Cancel"))); } },
        // What the window manager's close box sends.
        { "close box", [](juce::AlertWindow& w) { w.getPeer()->handleUserClosingWindow(); } },
    };
    for (const auto& [name, end] : ends)
    {
        outcome = {};
        auto& dialog = open("Init");
        input::typeText("Other");
        end(dialog);
        ASSERT_TRUE(ended()) << name;
        EXPECT_EQ(outcome.cancelled, 1) << name;
        EXPECT_EQ(outcome.text, "") << name;
    }
    pump(100);
    EXPECT_EQ(outcome.calls, 1) << "reported once";
}

TEST_F(TextDialog, UntouchedClearedAndNonAsciiTexts)
{
    const char* umlauts = "K\xc3\xa4se \xc3\xbc\x62\x65r Stra\xc3\x9f\x65"; // "Käse über Straße"
    const std::tuple<const char*, std::string, std::function<void(juce::TextEditor&)>, std::string> cases[] = {
        { "untouched", "Init", [](juce::TextEditor&) {}, "Init" },
        { "cleared", "Init", [](juce::TextEditor& f) { f.clear(); }, "" },
        { "non-ASCII initial text", umlauts, [](juce::TextEditor&) {}, umlauts },
        // Pasted text goes through the same path as typed text.
        { "non-ASCII entered", "x",
          [](juce::TextEditor& f) { f.insertTextAtCaret(juce::String::fromUTF8("\xe2\x82\xac \xf0\x9f\x98\x80")); },
          "\xe2\x82\xac \xf0\x9f\x98\x80" },
    };
    for (const auto& [name, initial, edit, expected] : cases)
    {
        outcome = {};
        auto& dialog = open(initial);
        edit(field(dialog));
        input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(ended()) << name;
        EXPECT_EQ(outcome.cancelled, 0) << name;
        EXPECT_EQ(outcome.text, expected) << name;
    }
}

TEST_F(TextDialog, TheFieldHoldsAtMost511Utf16Units)
{
    // A longer initial text is cut.
    auto& dialog = open(std::string(600, 'a'));
    EXPECT_EQ(field(dialog).getText().length(), 511);

    // Typing at the limit adds nothing; freeing room lets text in up to the limit again.
    input::pressKey(juce::KeyPress(juce::KeyPress::endKey));
    input::typeText("bc");
    EXPECT_EQ(field(dialog).getText(), juce::String::repeatedString("a", 511));
    input::pressKey(juce::KeyPress(juce::KeyPress::backspaceKey));
    input::typeText("bc");
    EXPECT_EQ(field(dialog).getText(), juce::String::repeatedString("a", 510) + "b");

    // A character outside the basic plane takes two units: it does not fit into one free unit.
    const auto emoji = juce::String::fromUTF8("\xf0\x9f\x98\x80");
    input::pressKey(juce::KeyPress(juce::KeyPress::backspaceKey));
    field(dialog).insertTextAtCaret(emoji);
    EXPECT_EQ(field(dialog).getText().length(), 510);
    field(dialog).insertTextAtCaret("z" + emoji);
    EXPECT_EQ(field(dialog).getText(), juce::String::repeatedString("a", 510) + "z");

    // Replacing a selection counts the room the selection leaves.
    field(dialog).setHighlightedRegion({ 0, 3 });
    field(dialog).insertTextAtCaret(emoji + "yy");
    EXPECT_EQ(dvfx::utf16Length(field(dialog).getText()), 511);
    EXPECT_EQ(field(dialog).getText(), emoji + "y" + juce::String::repeatedString("a", 507) + "z");

    input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(ended());
    EXPECT_EQ(dvfx::utf16Length(juce::String::fromUTF8(outcome.text.c_str())), 511);
}

TEST_F(TextDialog, IsCentredOnItsOwnerAndEndsWithIt)
{
    auto owner = std::make_unique<juce::Component>();
    addToEditor(*owner, { 300, 200, 280, 180 });
    auto& dialog = open("Init", owner.get());
    keepImage(render(dialog), "text-dialog");
    const auto ownerCentre = owner->getScreenBounds().getCentre();
    const auto windowCentre = dialog.getScreenBounds().getCentre();
    EXPECT_LE(std::abs(ownerCentre.x - windowCentre.x), 1) << dialog.getScreenBounds().toString();
    EXPECT_LE(std::abs(ownerCentre.y - windowCentre.y), 1) << dialog.getScreenBounds().toString();

    owner.reset();
    ASSERT_TRUE(ended());
    EXPECT_EQ(outcome.cancelled, 1);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    pump(100);
    EXPECT_EQ(outcome.calls, 1);
}

TEST(Utf16Units, CountsAndCutsBetweenCharacters)
{
    const auto emoji = juce::String::fromUTF8("\xf0\x9f\x98\x80");
    const std::tuple<juce::String, int, juce::String> cases[] = {
        { "abc", 2, "ab" },
        { "abc", 3, "abc" },
        { "a" + emoji, 2, "a" },
        { "a" + emoji, 3, "a" + emoji },
        { emoji, 1, "" },
        { "abc", 0, "" },
        { "abc", -4, "" },
    };
    for (const auto& [text, limit, expected] : cases)
        EXPECT_EQ(dvfx::limitToUtf16Units(text, limit), expected) << text << " " << limit;
    EXPECT_EQ(dvfx::utf16Length("a" + emoji + juce::String::fromUTF8("\xc3\xa4")), 4);
}

} // namespace
