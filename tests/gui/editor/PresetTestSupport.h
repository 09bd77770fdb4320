#pragma once

// What the tests of the preset manager and the preset bar share: a processor and a bare editor on
// a data folder of the test's own (FENWARP_DATAPATH points at a fresh temporary folder for each
// test, so the processor writes its Init preset there and every preset path resolves there), preset
// files written from the processor's state, and the windows the preset flows open (alerts, the
// text-entry dialog, JUCE's own file dialog).

#include "dvfx/core/PresetFiles.h"
#include "gui/support/EditorHarness.h"
#include "product/definitions/Identifiers.h"

#include <cstdlib>
#include <functional>

namespace fwtest::gui
{

// The requests posted to a "guievents" list, as "type path".
struct EventRecorder : juce::ValueTree::Listener
{
    explicit EventRecorder(juce::ValueTree list) : tree(std::move(list)) { tree.addListener(this); }
    ~EventRecorder() override { tree.removeListener(this); }
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree& child) override
    {
        events.add(child.getType().toString() + " " + child.getProperty(dvfx::ids::filepath).toString());
    }
    juce::ValueTree tree;
    juce::StringArray events;
};

class PresetFolderFixture : public ToolkitFixture
{
protected:
    void SetUp() override
    {
        root = juce::File::createTempFile("fenwarp-presets");
        ASSERT_TRUE(root.getChildFile("data").createDirectory().wasOk());
        ::setenv("FENWARP_DATAPATH", dataFolder().getFullPathName().toRawUTF8(), 1);
        ToolkitFixture::SetUp();
        ASSERT_EQ(dvfx::getPresetsFolder(), presets());
        // Whether the processor wrote its Init preset depends on what earlier tests recorded in the
        // shared settings: every test starts from an empty presets folder.
        presets().deleteRecursively();
        presets().createDirectory();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(30);
        ToolkitFixture::TearDown();
        ::unsetenv("FENWARP_DATAPATH");
        root.deleteRecursively();
    }

    // The test's temporary folder, the data folder in it and the presets folder in that.
    juce::File tempRoot() const { return root; }
    juce::File dataFolder() const { return root.getChildFile("data"); }
    juce::File presets() const { return dataFolder().getChildFile("Presets"); }

    juce::ValueTree params() const { return processor().getParams(); }
    juce::ValueTree globals() const { return processor().getGlobalParams(); }

    // A preset file below the presets folder (or at an absolute path) holding the processor's
    // current state with `description` as its "presetdesc".
    juce::File writePreset(const juce::String& path, const juce::String& description = {})
    {
        const auto file = juce::File::isAbsolutePath(path) ? juce::File(path) : presets().getChildFile(path);
        const auto before = params().getProperty(dvfx::ids::presetdesc);
        params().setProperty(dvfx::ids::presetdesc, description, nullptr);
        juce::MemoryBlock data;
        processor().getStateInformation(data);
        params().setProperty(dvfx::ids::presetdesc, before, nullptr);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(file.replaceWithData(data.getData(), data.getSize())) << file.getFullPathName();
        return file;
    }

    // The "presetdesc" stored in a preset file (empty when it holds no state).
    static juce::String descriptionIn(const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData(data))
            return {};
        const auto state = dvfx::PluginProcessor::parseStateChunk(data.getData(), (int) data.getSize());
        return state.getChildWithName(dvfx::ids::params).getProperty(dvfx::ids::presetdesc).toString();
    }

    // Every file below the test's temporary folder that lies outside the presets folder.
    juce::StringArray filesOutsidePresets() const
    {
        juce::StringArray outside;
        for (const auto& entry : juce::RangedDirectoryIterator(root, true, "*", juce::File::findFiles))
            if (! entry.getFile().isAChildOf(presets()))
                outside.add(entry.getFile().getFullPathName());
        return outside;
    }

    //==============================================================================================
    // The windows of the flows.

    // The modal window on top once it is showing, as a T that `wanted` accepts (null when none
    // comes). A window that is closing may still be on top for a while on a loaded machine (the
    // text dialog when its alert follows): only the wanted one ends the wait. A window found is
    // also given the time to be placed and focused by the window manager, so that clicks at its
    // buttons land where they are shown.
    template <typename T>
    static T* waitForModal(int timeoutMs = 2000, const std::function<bool(T&)>& wanted = {})
    {
        T* found = nullptr;
        const auto accepted = [&] {
            found = dynamic_cast<T*>(juce::Component::getCurrentlyModalComponent());
            return found != nullptr && found->isShowing() && (! wanted || wanted(*found));
        };
        if (! pumpUntil(accepted, timeoutMs))
            return nullptr;
        pumpUntil([found] { return found->getPeer() != nullptr && found->getPeer()->isFocused(); }, 1000);
        return found;
    }

    // The alert or question on top (not the text-entry dialog); null when none comes.
    static juce::AlertWindow* waitForAlert(int timeoutMs = 2000)
    {
        return waitForModal<juce::AlertWindow>(timeoutMs, [](juce::AlertWindow& w) { return w.getTextEditor("text") == nullptr; });
    }

    // The title of the alert or question on top, or "" when none is showing.
    static juce::String alertTitle(int timeoutMs = 2000)
    {
        auto* window = waitForAlert(timeoutMs);
        return window != nullptr ? window->getName() : juce::String();
    }

    static juce::AlertWindow* waitForTextDialog()
    {
        return waitForModal<juce::AlertWindow>(2000, [](juce::AlertWindow& w) { return w.getTextEditor("text") != nullptr; });
    }

    // Clicks the button of that text in the modal window on top.
    static void clickButton(juce::Component& window, const juce::String& text)
    {
        auto* button = findChild<juce::TextButton>(window, [&](juce::TextButton& b) { return b.getButtonText() == text; });
        ASSERT_NE(button, nullptr) << "no button " << text;
        input::click(*button, input::centreOf(*button));
        pump(20);
    }

    // Does `act` to the window (at most three times) while it stays the modal window on top,
    // waiting after each time for it to go; true once it has gone. On a loaded machine a click or
    // a key may miss the window: the window manager may still be moving it, or not have given it
    // the keyboard focus yet.
    template <typename Act>
    static bool actUntilDismissed(juce::Component& window, Act&& act)
    {
        juce::Component::SafePointer<juce::Component> shown(&window);
        const auto dismissed = [&shown] { return shown == nullptr || juce::Component::getCurrentlyModalComponent() != shown; };
        for (int attempt = 0; attempt < 3 && ! dismissed(); ++attempt)
        {
            act(shown);
            pumpUntil(dismissed, 1500);
        }
        return dismissed();
    }

    // Answers the alert or question on top; false when there is none.
    static bool answer(const juce::String& buttonText)
    {
        auto* window = waitForAlert();
        if (window == nullptr)
            return false;
        return actUntilDismissed(*window, [&buttonText](juce::Component::SafePointer<juce::Component>& shown) { clickButton(*shown, buttonText); });
    }

    // Enters a name in the text-entry dialog on top and confirms it with Return. The key goes to
    // the window that has the keyboard focus, so each Return waits for the dialog to have it.
    static bool enterText(const juce::String& text)
    {
        auto* dialog = waitForTextDialog();
        if (dialog == nullptr)
            return false;
        pump(30);
        dialog->getTextEditor("text")->setText(text);
        return actUntilDismissed(*dialog, [](juce::Component::SafePointer<juce::Component>& shown) {
            pumpUntil([&shown] { return shown == nullptr || (shown->getPeer() != nullptr && shown->getPeer()->isFocused()); }, 1500);
            if (shown != nullptr && juce::Component::getCurrentlyModalComponent() == shown)
                input::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
        });
    }

private:
    juce::File root;
};

} // namespace fwtest::gui
