#include "character.h"

namespace swf {

const BitmapPixels &BitmapCharacter::pixels() const
{
    std::call_once(m_once, [this] { m_error = "bitmap decoding is not available yet"; });
    return m_pixels;
}

} // namespace swf
