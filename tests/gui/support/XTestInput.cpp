#include "gui/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fwtest::gui::xtest
{
namespace
{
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

} // namespace fwtest::gui::xtest
