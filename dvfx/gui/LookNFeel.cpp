#include "dvfx/gui/LookNFeel.h"

namespace dvfx
{

LookNFeel::LookNFeel() = default;
LookNFeel::~LookNFeel() = default;

} // namespace dvfx
