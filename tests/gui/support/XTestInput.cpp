#include "gui/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace fwtest::gui::xtest
{
namespace
{
// A test binary is no JUCE application, so JUCE installs no X error handler of its own, and
// Xlib's default one ends the process on any error. A window that goes away while JUCE or the
// window manager still asks about it (a dialog closing, a menu dismissed) gives BadWindow: that is
// ignored, as JUCE's own applications ignore it; every other error still goes to the previous
// handler.
XErrorHandler previousErrorHandler = nullptr;

int errorHandler(Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow)
        return 0;
    return previousErrorHandler != nullptr ? previousErrorHandler(display, event) : 0;
}

[[maybe_unused]] const bool errorHandlerInstalled = [] {
    previousErrorHandler = XSetErrorHandler(errorHandler);
    return true;
}();

struct Connection
{
    Connection()
    {
        display = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (display != nullptr && ! XTestQueryExtension(display, &event, &error, &major, &minor))
        {
            XCloseDisplay(display);
            display = nullptr;
        }
    }
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Display* display = nullptr;
};

Display* display()
{
    static Connection connection;
    return connection.display;
}

void sync()
{
    if (auto* d = display())
        XSync(d, False);
}
} // namespace

bool available()
{
    return display() != nullptr;
}

void movePointer(int screenX, int screenY)
{
    if (auto* d = display())
    {
        XTestFakeMotionEvent(d, -1, screenX, screenY, CurrentTime);
        sync();
    }
}

void pointerPosition(int& screenX, int& screenY)
{
    screenX = screenY = -1;
    if (auto* d = display())
    {
        Window root = 0, child = 0;
        int windowX = 0, windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &screenX, &screenY, &windowX, &windowY, &mask);
    }
}

void button(int number, bool down)
{
    if (auto* d = display())
    {
        XTestFakeButtonEvent(d, (unsigned int) number, down ? True : False, CurrentTime);
        sync();
    }
}

bool key(unsigned long keysym, bool down)
{
    auto* d = display();
    if (d == nullptr)
        return false;
    const KeyCode code = XKeysymToKeycode(d, (KeySym) keysym);
    if (code == 0)
        return false;
    // A keysym that is not on the key's first level needs Shift.
    const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != (KeySym) keysym
                         && XkbKeycodeToKeysym(d, code, 0, 1) == (KeySym) keysym;
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    if (shifted && down)
        XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    if (shifted && ! down)
        XTestFakeKeyEvent(d, shift, False, CurrentTime);
    sync();
    return true;
}

void modifier(Modifier which, bool down)
{
    const KeySym sym = which == Modifier::shift ? XK_Shift_L : which == Modifier::control ? XK_Control_L : XK_Alt_L;
    key(sym, down);
}

unsigned long keysymForCharacter(unsigned int codepoint)
{
    if ((codepoint >= 0x20 && codepoint <= 0x7e) || (codepoint >= 0xa0 && codepoint <= 0xff))
        return codepoint;
    switch (codepoint)
    {
        case '\n':
        case '\r': return XK_Return;
        case '\t': return XK_Tab;
        case 0x08: return XK_BackSpace;
        case 0x1b: return XK_Escape;
        default: return 0x01000000ul | codepoint;
    }
}

unsigned long openFocusedWindow(int screenX, int screenY, int width, int height)
{
    auto* d = display();
    if (d == nullptr)
        return 0;
    const int screen = DefaultScreen(d);
    const Window window = XCreateSimpleWindow(d, RootWindow(d, screen), screenX, screenY, (unsigned int) width,
                                              (unsigned int) height, 0, BlackPixel(d, screen), WhitePixel(d, screen));
    XMapRaised(d, window);
    sync();
    // Focus can only go to a window that the server shows (the window manager maps it).
    for (int i = 0; i < 200; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(d, window, &attributes) != 0 && attributes.map_state == IsViewable)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    focusWindow((unsigned long) window);
    return (unsigned long) window;
}

bool holdsFocus(unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return false;
    Window focused = 0;
    int revertTo = 0;
    XGetInputFocus(d, &focused, &revertTo);
    return focused == (Window) window;
}

void focusWindow(unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return;
    // Asked of the window manager too, as a pager asks (it honours that at once): it handles the
    // requests of all clients in order, so an activation that JUCE asked for earlier cannot hand
    // the focus back after this one.
    XEvent activate {};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = (Window) window;
    activate.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2; // source: a pager
    activate.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    XSetInputFocus(d, (Window) window, RevertToPointerRoot, CurrentTime);
    sync();
}

bool windowOrigin(unsigned long window, int& screenX, int& screenY)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return false;
    Window child = 0;
    return XTranslateCoordinates(d, (Window) window, DefaultRootWindow(d), 0, 0, &screenX, &screenY, &child) != 0;
}

void closeWindow(unsigned long window)
{
    if (auto* d = display(); d != nullptr && window != 0)
    {
        XDestroyWindow(d, (Window) window);
        sync();
    }
}

void dropFocus()
{
    if (auto* d = display())
    {
        XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
        sync();
    }
}

} // namespace fwtest::gui::xtest
