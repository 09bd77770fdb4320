#pragma once

#include <cstdint>
#include <vector>

namespace fwhost
{

// Reads a rectangle of the X display's screen as the X server shows it (every window composed,
// the windows of other processes and toolkits included) into opaque 0xAARRGGBB pixels, row by
// row. The rectangle is clipped to the screen; `width` and `height` are updated to what was read.
// False when there is no display or nothing of the rectangle is on the screen.
bool captureScreen(int x, int y, int& width, int& height, std::vector<uint32_t>& pixels);

} // namespace fwhost
