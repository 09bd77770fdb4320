/*
 * Copies part of the X root window into a pixel vector in a single server read. The requested
 * rectangle is first clipped to the screen, then each pixel goes from the server's own channel
 * layout to 8 bits per colour through the image's red, green and blue masks.
 */
#include "fenwarp-host/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace fwhost
{
namespace
{
// The shift that brings the highest bit of `mask` to bit 7.
int shiftFor(unsigned long mask)
{
    int highest = 0;
    for (int bit = 0; bit < 32; ++bit)
        if ((mask >> bit) & 1ul)
            highest = bit;
    return highest - 7;
}

uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // Mask 0xff0000 has its top bit at 23, so the shift is 16 to the right. A 5-bit mask 0x1f
    // gives -3, a left shift, and full intensity becomes 0xf8.
    const int shift = shiftFor(mask);
    const unsigned long value = pixel & mask;
    return (uint32_t) ((shift >= 0 ? value >> shift : value << -shift) & 0xffu);
}
} // namespace

bool captureScreen(int x, int y, int& width, int& height, std::vector<uint32_t>& pixels)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;

    const int screen = DefaultScreen(display);
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min(x + width, DisplayWidth(display, screen));
    const int bottom = std::min(y + height, DisplayHeight(display, screen));
    bool ok = false;
    if (right > left && bottom > top)
    {
        // XGetImage raises a BadMatch error when the rectangle leaves the root window, hence the
        // clipping above.
        if (XImage* image = XGetImage(display, RootWindow(display, screen), left, top, (unsigned) (right - left),
                                      (unsigned) (bottom - top), AllPlanes, ZPixmap))
        {
            // Changed only after a successful read, so a false return leaves the caller's size as
            // it was.
            width = right - left;
            height = bottom - top;
            pixels.resize((size_t) width * (size_t) height);
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                {
                    const unsigned long p = XGetPixel(image, column, row);
                    pixels[(size_t) row * (size_t) width + (size_t) column] =
                        0xff000000u | channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8
                        | channel(p, image->blue_mask);
                }
            XDestroyImage(image);
            ok = true;
        }
    }
    XCloseDisplay(display);
    return ok;
}

} // namespace fwhost
