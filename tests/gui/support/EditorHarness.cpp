#include "gui/support/EditorHarness.h"

#include "gui/support/XTestInput.h"
#include "dvfx/core/HostParamChanges.h"
#include "product/definitions/Identifiers.h"

#include <cmath>
#include <cstdlib>

namespace fwtest::gui
{

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(juce::jmax(1, milliseconds));
}

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        pump(5);
    }
    return true;
}

bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0 && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

//==================================================================================================
namespace
{
// The window has the focus and JUCE counts the process as the active application.
bool isActiveWindow(juce::ComponentPeer& peer)
{
    return peer.isFocused() && juce::Process::isForegroundProcess();
}
} // namespace

TopLevelWindow::TopLevelWindow(juce::Component& c) : component(c)
{
    component.setTopLeftPosition(40, 40);
    component.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    component.setVisible(true);
    component.toFront(true);
    EXPECT_TRUE(pumpUntil([this] { return component.isShowing() && component.getPeer() != nullptr; }))
        << "the window did not appear on the display";
    if (component.getPeer() == nullptr)
        return;
    // JUCE closes a popup menu within a few milliseconds while the process is not the active
    // application. It becomes that when it handles a focus-in event of its window, which comes
    // late on a loaded machine, or not at all (the first window of a process can have the focus
    // without JUCE hearing of it). Wait for the focus; when JUCE has not heard of it shortly
    // after, take the focus away and give it to the window again.
    auto& peer = *component.getPeer();
    const auto active = [&peer] { return isActiveWindow(peer); };
    pumpUntil([&peer] { return peer.isFocused(); }, 1000);
    if (! pumpUntil(active, 100))
    {
        xtest::dropFocus();
        peer.grabFocus();
        pumpUntil(active, 2000);
    }
    pump(20);
}

TopLevelWindow::~TopLevelWindow()
{
    component.removeFromDesktop();
    pump(5);
}

juce::ComponentPeer& TopLevelWindow::getPeer() const
{
    return *component.getPeer();
}

ForeignWindow::ForeignWindow(juce::Rectangle<int> area)
    : window(xtest::openFocusedWindow(area.getX(), area.getY(), area.getWidth(), area.getHeight()))
{
    EXPECT_NE(window, 0u) << "no window of another client on this display";
    // The window manager handles requests in its own time: an activation JUCE asked for a moment
    // ago can reach it after this window took the focus and hand the focus back (focusWindow asks
    // the window manager too, after it). And JUCE reads a focus-in event it handles late as "the
    // application is active" even when its window no longer has the focus; only a focus-out of a
    // window it counts as focused undoes that. So the focus is given again until it has stayed
    // here over several checks with JUCE counting itself in the back; when JUCE keeps counting
    // itself active, its window gets the focus once more and then loses it to this one.
    const auto juceWindowFocused = [] {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (juce::ComponentPeer::getPeer(i)->isFocused())
                return true;
        return false;
    };
    int steadyChecks = 0, staleChecks = 0;
    for (int attempt = 0; attempt < 100 && steadyChecks < 4; ++attempt)
    {
        if (! xtest::holdsFocus(window))
            xtest::focusWindow(window);
        pump(20);
        const bool here = xtest::holdsFocus(window) && ! juceWindowFocused();
        const bool juceInTheBack = ! juce::Process::isForegroundProcess();
        steadyChecks = here && juceInTheBack ? steadyChecks + 1 : 0;
        staleChecks = here && ! juceInTheBack ? staleChecks + 1 : 0;
        if (staleChecks >= 4 && juce::ComponentPeer::getNumPeers() > 0)
        {
            // Given from this connection (JUCE's own request carries its last user time, which the
            // server may find older than the last focus change and ignore).
            auto* peer = juce::ComponentPeer::getPeer(juce::ComponentPeer::getNumPeers() - 1);
            xtest::focusWindow((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
            pumpUntil([peer] { return isActiveWindow(*peer); }, 500);
            pump(20);
            xtest::focusWindow(window);
            staleChecks = 0;
        }
    }
    EXPECT_GE(steadyChecks, 4) << "the other client's window did not keep the keyboard focus";
}

ForeignWindow::~ForeignWindow()
{
    xtest::closeWindow(window);
    pump(5);
}

//==================================================================================================
namespace input
{
namespace
{
juce::ModifierKeys heldKeys;
juce::Point<int> lastPressPosition { -1000, -1000 };

// The screen position of the last mouse event that JUCE handled.
struct HandledPointer : juce::MouseListener
{
    void listen()
    {
        if (! listening)
            juce::Desktop::getInstance().addGlobalMouseListener(this);
        listening = true;
    }
    void note(const juce::MouseEvent& e) { position = e.eventComponent->localPointToGlobal(e.position).roundToInt(); }
    void mouseMove(const juce::MouseEvent& e) override { note(e); }
    void mouseDrag(const juce::MouseEvent& e) override { note(e); }
    void mouseEnter(const juce::MouseEvent& e) override { note(e); }
    void mouseExit(const juce::MouseEvent& e) override { note(e); }

    juce::Point<int> position { -1, -1 };
    bool listening = false;
} lastHandledPointer;
juce::uint32 lastPressTime = 0;

void requireInput()
{
    if (! xtest::available())
    {
        ADD_FAILURE() << "no XTEST input on this display";
        throw std::runtime_error("no XTEST");
    }
}

// Lets JUCE read and handle what the X server has sent (the server has processed the input when
// the xtest calls return, so the events are already waiting).
void settle()
{
    pump(10);
}

juce::Point<int> screenPoint(juce::Component& target, juce::Point<float> position)
{
    EXPECT_TRUE(target.isShowing()) << "the component is not showing on the display";
    return target.localPointToGlobal(position).roundToInt();
}

bool buttonsDown()
{
    return juce::Desktop::getInstance().getMainMouseSource().isDragging();
}

void setModifier(xtest::Modifier which, bool down)
{
    xtest::modifier(which, down);
}

void applyKeys(juce::ModifierKeys from, juce::ModifierKeys to)
{
    const std::pair<int, xtest::Modifier> keys[] = { { juce::ModifierKeys::shiftModifier, xtest::Modifier::shift },
                                                     { juce::ModifierKeys::ctrlModifier, xtest::Modifier::control },
                                                     { juce::ModifierKeys::altModifier, xtest::Modifier::alt } };
    for (const auto& [flag, which] : keys)
        if (from.testFlags(flag) != to.testFlags(flag))
            setModifier(which, to.testFlags(flag));
}

unsigned long keysymFor(const juce::KeyPress& key)
{
    const auto character = key.getTextCharacter();
    if (character >= 0x20 && character != 0x7f)
        return xtest::keysymForCharacter((unsigned int) character);
    // JUCE's codes of the other keys on X are the low byte of their keysym, with a flag for the
    // keys of the 0xff00 page that have printable low bytes.
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey)
        return 0x20;
    if (code >= 0x20 && code < 0x7f && (code & 0x10000000) == 0)
        return xtest::keysymForCharacter((unsigned int) juce::CharacterFunctions::toLowerCase((juce::juce_wchar) code));
    return 0xff00ul | (unsigned long) (code & 0xff);
}
} // namespace

void holdKeys(juce::ModifierKeys keys)
{
    requireInput();
    keys = keys.withoutMouseButtons();
    applyKeys(heldKeys, keys);
    heldKeys = keys;
    settle();
}

void releaseKeys()
{
    if (xtest::available())
        holdKeys({});
}

void releaseEverything()
{
    if (! xtest::available())
        return;
    releaseKeys();
    for (int button = 1; button <= 3; ++button)
        xtest::button(button, false);
    settle();
}

namespace
{
// The window manager may move a window after JUCE resized it (one wider than the screen goes back
// to the screen's left edge), and until JUCE has heard of the move its screen positions are off by
// it. Waits for JUCE's place of the window to be the server's, then paints what is pending, so
// that the full repaint after a resize comes before a press and not between the press and its
// release (JUCE takes a press held for more than 300 ms for a drag, which opens no text editor).
void settleWindow(juce::Component& target)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        return;
    const auto window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto placed = [peer, window] {
        int x = 0, y = 0;
        return ! xtest::windowOrigin(window, x, y) || peer->localToGlobal(juce::Point<int>()) == juce::Point<int>(x, y);
    };
    pumpUntil(placed, 1000);
    peer->performAnyPendingRepaintsNow();
}
} // namespace

void moveTo(juce::Component& target, juce::Point<float> position)
{
    requireInput();
    lastHandledPointer.listen();
    settleWindow(target);
    const auto p = screenPoint(target, position);
    int x = 0, y = 0;
    xtest::pointerPosition(x, y);
    if (juce::Point<int>(x, y) == p)
    {
        settle();
        return;
    }
    xtest::movePointer(p.x, p.y);
    // Waits for JUCE to have handled the motion (a global mouse listener sees it; a component
    // that a modal one blocks gets no event, hence the short limit). Asking the server for the
    // pointer on JUCE's own connection instead would read the motion event into Xlib's queue,
    // where JUCE's event loop leaves it until more X traffic arrives.
    pumpUntil([p] { return lastHandledPointer.position == p; }, 150);
    settle();
}

namespace
{
// Moves there and sends the press to the server, without waiting for JUCE to handle it.
void sendPress(juce::Component& target, juce::Point<float> position, Button button)
{
    moveTo(target, position);
    const auto p = screenPoint(target, position);
    const auto now = juce::Time::getMillisecondCounter();
    const auto timeout = (juce::uint32) juce::MouseEvent::getDoubleClickTimeout() + 30;
    if (p.getDistanceFrom(lastPressPosition) < 10 && now - lastPressTime < timeout)
        pump((int) (timeout - (now - lastPressTime)));
    xtest::button((int) button, true);
    lastPressPosition = p;
    lastPressTime = juce::Time::getMillisecondCounter();
}
} // namespace

void press(juce::Component& target, juce::Point<float> position, Button button)
{
    sendPress(target, position, button);
    pumpUntil(buttonsDown, 500);
    settle();
}

void dragTo(juce::Component& target, juce::Point<float> position)
{
    moveTo(target, position);
}

void release(Button button)
{
    requireInput();
    xtest::button((int) button, false);
    pumpUntil([] { return ! buttonsDown(); }, 500);
    settle();
}

void click(juce::Component& target, juce::Point<float> position, Button button)
{
    // The release goes to the server right behind the press, as in a quick click, and JUCE handles
    // both afterwards. A release sent only once JUCE has handled the press would come as late as
    // JUCE was busy: on a loaded machine (a large window repainting) that can pass the 300 ms
    // after which JUCE takes a press for a long press or a drag (no text editor opens, a
    // right-click drags).
    requireInput();
    const int presses = juce::Desktop::getInstance().getMouseButtonClickCounter();
    sendPress(target, position, button);
    xtest::button((int) button, false);
    pumpUntil([presses] { return juce::Desktop::getInstance().getMouseButtonClickCounter() != presses && ! buttonsDown(); },
              1000);
    settle();
}

void clickOnceThePressIsHandled(juce::Component& target, juce::Point<float> position, Button button)
{
    press(target, position, button);
    release(button);
}

void doubleClick(juce::Component& target, juce::Point<float> position)
{
    click(target, position);
    xtest::button(1, true);
    // The second press counts too: a click that follows at this spot waits the time out.
    lastPressTime = juce::Time::getMillisecondCounter();
    pumpUntil(buttonsDown, 500);
    release();
}

void drag(juce::Component& target, juce::Point<float> from, juce::Point<float> to, int steps, Button button)
{
    press(target, from, button);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i)
        dragTo(target, from + (to - from) * ((float) i / (float) steps));
    release(button);
}

void wheel(juce::Component& target, juce::Point<float> position, int steps)
{
    moveTo(target, position);
    const int button = steps > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(steps); ++i)
    {
        xtest::button(button, true);
        xtest::button(button, false);
        settle();
    }
}

void focus(juce::Component& component)
{
    if (auto* top = component.getTopLevelComponent(); top != nullptr && top->getPeer() != nullptr)
    {
        top->toFront(true);
        pumpUntil([top] { return top->getPeer()->isFocused(); }, 1000);
    }
    component.grabKeyboardFocus();
    EXPECT_TRUE(pumpUntil([&component] { return component.hasKeyboardFocus(false); }, 1000))
        << "the component did not get the keyboard focus";
}

void pressKey(const juce::KeyPress& key)
{
    requireInput();
    const auto before = heldKeys;
    applyKeys(heldKeys, key.getModifiers().withFlags(heldKeys.getRawFlags()));
    const auto sym = keysymFor(key);
    EXPECT_TRUE(xtest::key(sym, true)) << "the keyboard map has no key for " << key.getTextDescription();
    xtest::key(sym, false);
    applyKeys(key.getModifiers().withFlags(heldKeys.getRawFlags()), before);
    settle();
}

void typeText(const juce::String& text)
{
    for (auto character : text)
        pressKey(juce::KeyPress(0, {}, character));
}

juce::Point<float> centreOf(const juce::Component& c)
{
    return c.getLocalBounds().toFloat().getCentre();
}
} // namespace input

//==================================================================================================
juce::Image render(juce::Component& component, float scale)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, scale);
}

juce::Colour colourAt(const juce::Image& image, int x, int y)
{
    if (! image.isValid() || x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return {};
    return image.getPixelAt(x, y);
}

bool closeColours(juce::Colour a, juce::Colour b, int tolerance)
{
    const auto near = [tolerance](juce::uint8 x, juce::uint8 y) { return std::abs((int) x - (int) y) <= tolerance; };
    return near(a.getAlpha(), b.getAlpha()) && near(a.getRed(), b.getRed()) && near(a.getGreen(), b.getGreen())
           && near(a.getBlue(), b.getBlue());
}

juce::Rectangle<int> boundsWhere(const juce::Image& image, const std::function<bool(juce::Colour)>& match)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (match(pixels.getPixelColour(x, y)))
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return { left, top, right - left + 1, bottom - top + 1 };
}

bool savePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

void keepImage(const juce::Image& image, const juce::String& name)
{
    if (const char* folder = std::getenv("FENWARP_TEST_IMAGES"))
    {
        const juce::File dir(juce::String::fromUTF8(folder));
        if (dir.isDirectory())
            savePng(image, dir.getChildFile(name + ".png"));
    }
}

//==================================================================================================
HostedEditor::HostedEditor(juce::AudioProcessor& p) : processor(p)
{
    // A host holds one editor per processor (the active one).
    EXPECT_EQ(p.getActiveEditor(), nullptr);
    editor.reset(p.createEditorIfNeeded());
    EXPECT_NE(editor, nullptr);
    if (editor != nullptr)
        window = std::make_unique<TopLevelWindow>(*editor);
}

HostedEditor::~HostedEditor()
{
    window.reset();
    if (editor != nullptr)
        processor.editorBeingDeleted(editor.get());
    editor.reset();
}

std::unique_ptr<FenwarpAudioProcessor> makePreparedProcessor()
{
    auto processor = std::make_unique<FenwarpAudioProcessor>();
    processor->setRateAndBufferSizeDetails(48000.0, 512);
    processor->prepareToPlay(48000.0, 512);

    // Each test starts from the default settings, whatever an earlier test of the process wrote.
    auto settings = processor->getGlobalParams();
    settings.setProperty(dvfx::ids::guiscale, 125.0, nullptr);
    settings.setProperty(dvfx::ids::guirate, 30.0, nullptr);
    settings.setProperty(dvfx::ids::tooltips, true, nullptr);
    settings.setProperty(dvfx::ids::guicolorscheme, "bright", nullptr);
    return processor;
}

BareEditor::BareEditor(dvfx::PluginProcessor& owner, int width, int height) : dvfx::PluginEditor(owner)
{
    setSize(width, height);
}

void BareEditor::paint(juce::Graphics& g)
{
    g.fillAll(getColor("backgroundmiddle"));
}

namespace
{
// The processor keeps host-parameter gestures open while a mouse button is held, and asks the X
// server for the buttons on every timer tick while a gesture is open. That question goes over
// JUCE's own X connection: it can read pending input events into Xlib's queue, where JUCE's
// event loop leaves them until more X traffic arrives, and JUCE then re-reads the buttons when it
// handles them late (after the test released the button, the drag ends early). The editor tests
// let the processor read the button state that JUCE keeps from the events it handled instead.
bool (*const realtimeMouseButtonQuery)() = dvfx::PluginProcessor::HostParamChanges::isMouseButtonDown;
} // namespace

void useTrackedMouseButtons(bool tracked)
{
    dvfx::PluginProcessor::HostParamChanges::isMouseButtonDown =
        tracked ? [] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); } : realtimeMouseButtonQuery;
}

void ToolkitFixture::SetUp()
{
    ASSERT_TRUE(hasDisplay()) << "editor tests need an X display: run them through tests/support/run-with-display.sh";
    useTrackedMouseButtons(true);
    processorInstance = makePreparedProcessor();
    editorInstance = createEditor(*processorInstance);
    window = std::make_unique<TopLevelWindow>(*editorInstance);
}

void ToolkitFixture::TearDown()
{
    window.reset();
    editorInstance.reset();
    processorInstance.reset();
    input::releaseEverything();
    pump(5);
    useTrackedMouseButtons(false);
}

void ToolkitFixture::addToEditor(juce::Component& component, juce::Rectangle<int> bounds)
{
    editorInstance->addAndMakeVisible(component);
    component.setBounds(bounds);
}

void EditorFixture::SetUp()
{
    ASSERT_TRUE(hasDisplay()) << "editor tests need an X display: run them through tests/support/run-with-display.sh";
    useTrackedMouseButtons(true);
    processorInstance = makePreparedProcessor();
    openEditor();
}

void EditorFixture::TearDown()
{
    closeEditor();
    if (processorInstance != nullptr)
        processorInstance->releaseResources();
    processorInstance.reset();
    input::releaseEverything();
    pump(5);
    useTrackedMouseButtons(false);
}

void EditorFixture::openEditor()
{
    if (hostedEditor == nullptr)
        hostedEditor = std::make_unique<HostedEditor>(*processorInstance);
}

void EditorFixture::closeEditor()
{
    hostedEditor.reset();
}

dvfx::ScalablePluginEditor& EditorFixture::editor() const
{
    return dynamic_cast<dvfx::ScalablePluginEditor&>(hostedEditor->get());
}

fenwarpGUI& EditorFixture::content() const
{
    return dynamic_cast<fenwarpGUI&>(*editor().getContent());
}

void EditorFixture::processAudio(int blocks, int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    const double step = juce::MathConstants<double>::twoPi * 440.0 / 48000.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto v = (float) (0.25 * std::sin(sinePhase));
            sinePhase += step;
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        processorInstance->processBlock(buffer, midi);
        midi.clear();
    }
}

} // namespace fwtest::gui
