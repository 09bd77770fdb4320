#pragma once

// The editor test harness: the product processor with its editor in a real top-level window on
// the (virtual) X display, input sent through the window's peer the way the platform layer sends
// it, the message loop pumped between steps, and pictures of components for checks by measurement.
//
// Every editor test executable runs under tests/support/run-with-display.sh (ctest does that),
// which gives each test process its own Xvfb display with the openbox window manager.
//
// A test of a toolkit widget (tests/gui/<Widget>Tests.cpp, picked up by the folder's glob):
//
//     using KnobTest = fwtest::gui::ToolkitFixture;
//     TEST_F(KnobTest, DragUpRaisesTheValue)
//     {
//         dvfx::dvKnobVT knob("drive");
//         addToEditor(knob, { 10, 10, 40, 40 });
//         knob.attachWithParamRange(tree, id, &range, &undoManager());
//         fwtest::gui::input::drag(knob, { 20, 30 }, { 20, 10 });
//         EXPECT_GT((double) tree[id], before);
//         undoManager().undo(); ...
//     }
//
// A test of the product editor uses EditorFixture (processor(), editor() = the scalable editor,
// content() = the product editor); pictures come from render() and are checked at points with
// colourAt() / boundsWhere(), and kept for looking at with keepImage() (FENWARP_TEST_IMAGES).

#include "product/editor/fenwarpGUI.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "dvfx/gui/ScalablePluginEditor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace fwtest::gui
{

//==================================================================================================
// Message loop

// Runs the message loop for about `milliseconds` (timers, async updates, repaints, X events).
void pump(int milliseconds = 20);

// Runs the message loop until `condition` holds or `timeoutMs` have passed; returns the condition.
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 3000);

// True when an X display is reachable. Fixtures fail with a hint when it is not.
bool hasDisplay();

//==================================================================================================
// Windows

// Shows a component as a top-level window (as a host shows an editor) for the object's lifetime
// and waits until the window is on screen and its peer exists.
class TopLevelWindow
{
public:
    explicit TopLevelWindow(juce::Component& component);
    ~TopLevelWindow();

    juce::ComponentPeer& getPeer() const;

private:
    juce::Component& component;
};

// A window of another X client shown on top with the keyboard focus for the object's lifetime, as
// when the user switches to another application: JUCE's windows lose the focus and get no say.
class ForeignWindow
{
public:
    explicit ForeignWindow(juce::Rectangle<int> screenArea = { 900, 600, 200, 150 });
    ~ForeignWindow();

private:
    unsigned long window = 0;
};

//==================================================================================================
// Input. Real mouse and keyboard input of the X server (XTEST): the pointer moves to the screen
// position of a point of `target` (given in target's own coordinates, so every transform, the
// editor's scale too, is taken into account), buttons and keys go down and up, and the X server
// delivers the events to whatever window is there, JUCE's popup menus included. Each call returns
// after JUCE has handled the events. The target must be showing and not covered by another window.
namespace input
{
enum class Button
{
    left = 1,
    middle = 2,
    right = 3
};

// Keys held during the following events (any of Shift, Ctrl, Alt); releaseKeys lets them go.
void holdKeys(juce::ModifierKeys keys);
void releaseKeys();
// Lets go of every held key and button (fixtures call it after each test).
void releaseEverything();

void moveTo(juce::Component& target, juce::Point<float> position);
// Moves there, then presses. A press at the spot of a press less than the double-click time ago
// first waits that time out, so that separate clicks are never taken for a double click.
void press(juce::Component& target, juce::Point<float> position, Button button = Button::left);
void dragTo(juce::Component& target, juce::Point<float> position);
void release(Button button = Button::left);

void click(juce::Component& target, juce::Point<float> position, Button button = Button::left);
// The click of old: the release is sent only once JUCE has handled the press. An item of a submenu
// takes only such a click (a quick click on it chooses nothing).
void clickOnceThePressIsHandled(juce::Component& target, juce::Point<float> position, Button button = Button::left);
void doubleClick(juce::Component& target, juce::Point<float> position);
// Press at `from`, move in `steps` equal steps to `to` with the button held, release there.
void drag(juce::Component& target, juce::Point<float> from, juce::Point<float> to, int steps = 8,
          Button button = Button::left);
// Wheel steps at a point: positive turns the wheel up (away from the user), negative down.
void wheel(juce::Component& target, juce::Point<float> position, int steps);

// Gives `component` the keyboard focus (its window comes to the front first).
void focus(juce::Component& component);
// A key press and release, with its modifiers held around it, to the focused window.
void pressKey(const juce::KeyPress& key);
// Types the characters one key after the other (the keyboard map must have them).
void typeText(const juce::String& text);

// The centre of a component in its own coordinates.
juce::Point<float> centreOf(const juce::Component& c);
} // namespace input

//==================================================================================================
// Pictures

// The component and its children drawn by JUCE's software renderer, `scale` image pixels per
// component pixel.
juce::Image render(juce::Component& component, float scale = 1.0f);

// The colour of a pixel; transparent black outside the image.
juce::Colour colourAt(const juce::Image& image, int x, int y);

// Whether two colours differ by at most `tolerance` in each of alpha, red, green and blue.
bool closeColours(juce::Colour a, juce::Colour b, int tolerance = 2);

// The bounds of the pixels for which `match` holds (empty when none does).
juce::Rectangle<int> boundsWhere(const juce::Image& image, const std::function<bool(juce::Colour)>& match);

// Writes the image as PNG (to look at a test picture: FENWARP_TEST_IMAGES=folder).
bool savePng(const juce::Image& image, const juce::File& file);
// Saves under $FENWARP_TEST_IMAGES/<name>.png when that variable names a folder; else nothing.
void keepImage(const juce::Image& image, const juce::String& name);

//==================================================================================================
// Finding components

// The first component below `root` (depth first, not `root` itself) that is a T and satisfies
// `match` (when given).
template <typename T>
T* findChild(juce::Component& root, const std::function<bool(T&)>& match = {})
{
    for (auto* child : root.getChildren())
    {
        if (auto* t = dynamic_cast<T*>(child); t != nullptr && (! match || match(*t)))
            return t;
        if (auto* found = findChild<T>(*child, match))
            return found;
    }
    return nullptr;
}

//==================================================================================================
// The product with its editor open

// Opens the editor of `processor` as a host does (createEditorIfNeeded, then a top-level
// window) and closes it again in the destructor: the window goes, the processor forgets the
// editor, the editor is deleted.
class HostedEditor
{
public:
    explicit HostedEditor(juce::AudioProcessor& processor);
    ~HostedEditor();

    juce::AudioProcessorEditor& get() const { return *editor; }

private:
    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<TopLevelWindow> window;
};

// A bare editor on the editor base: no children but what a test adds, a counter of periodic
// updates and a switch for holdsUndoTransaction(). Widgets of the toolkit are tested inside it.
class BareEditor : public dvfx::PluginEditor
{
public:
    explicit BareEditor(dvfx::PluginProcessor& owner, int width = 600, int height = 400);
    void paint(juce::Graphics& g) override;
    void periodicUpdate() override { ++periodicUpdates; }
    bool holdsUndoTransaction() override { return holdingUndo; }

    int periodicUpdates = 0;
    bool holdingUndo = false;
};

// A prepared product processor and a BareEditor of 600 x 400 in a top-level window, for tests of
// toolkit widgets: add the widget to editor(), drive it with `input`, check the tree.
class ToolkitFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    FenwarpAudioProcessor& processor() const { return *processorInstance; }
    BareEditor& editor() const { return *editorInstance; }
    juce::UndoManager& undoManager() const { return processorInstance->getUndoManager(); }
    // Adds `component` to the editor at `bounds` (editor coordinates), visible.
    void addToEditor(juce::Component& component, juce::Rectangle<int> bounds);
    // The editor SetUp opens (fixtures of the product's sections give one with more of the main
    // window's services).
    virtual std::unique_ptr<BareEditor> createEditor(FenwarpAudioProcessor& owner)
    {
        return std::make_unique<BareEditor>(owner);
    }

private:
    std::unique_ptr<FenwarpAudioProcessor> processorInstance;
    std::unique_ptr<BareEditor> editorInstance;
    std::unique_ptr<TopLevelWindow> window;
};

// While on, the processor takes the mouse buttons as JUCE tracked them from the events it handled,
// not from the X server (the fixtures switch it on for each test and off after it).
void useTrackedMouseButtons(bool tracked);

// A new product processor, prepared at 48 kHz with blocks of 512 samples, with the global
// settings set to their defaults (they are shared by every processor of the process).
std::unique_ptr<FenwarpAudioProcessor> makePreparedProcessor();

// Creates a product processor, prepares it (48 kHz, 512 samples, stereo) and opens its editor
// as a host does, in a top-level window. Tests may close and
// reopen the editor; TearDown closes what is open. The global settings ("guiscale", "guirate",
// "tooltips", "guicolorscheme") are set to their defaults first; what a test writes stays in the
// per-user sandbox of the test process.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void openEditor();
    void closeEditor();
    // Processes `blocks` blocks of a -12 dBFS 440 Hz sine on the calling thread.
    void processAudio(int blocks, int blockSize = 512);

    FenwarpAudioProcessor& processor() const { return *processorInstance; }
    dvfx::ScalablePluginEditor& editor() const;
    fenwarpGUI& content() const;
    juce::ValueTree params() const { return processorInstance->getParams(); }
    juce::ValueTree globalParams() const { return processorInstance->getGlobalParams(); }

private:
    std::unique_ptr<FenwarpAudioProcessor> processorInstance;
    std::unique_ptr<HostedEditor> hostedEditor;
    double sinePhase = 0.0;
};

} // namespace fwtest::gui
