#include "character.h"

#include "format/bitmap.h"

namespace swf {

const BitmapPixels &BitmapCharacter::pixels() const
{
    std::call_once(m_once, [this] {
        if (!tag)
            return;
        Expected<Bitmap> decoded = Error{"not a bitmap"};
        if (const auto *t = std::get_if<DefineBits>(&tag->body))
            decoded = decodeDefineBits(*t, jpegTables);
        else if (const auto *t = std::get_if<DefineBitsJPEG2>(&tag->body))
            decoded = decodeDefineBitsJPEG2(*t);
        else if (const auto *t = std::get_if<DefineBitsJPEG3>(&tag->body))
            decoded = decodeDefineBitsJPEG3(*t);
        else if (const auto *t = std::get_if<DefineBitsLossless>(&tag->body))
            decoded = decodeDefineBitsLossless(*t);
        if (!decoded) {
            m_error = decoded.error();
            return;
        }
        m_pixels.width = int(decoded->width);
        m_pixels.height = int(decoded->height);
        m_pixels.argb = std::move(decoded->pixels);
        if (!m_pixels.ok()) {
            m_error = "decoded bitmap has no pixels";
            m_pixels = {};
        }
    });
    return m_pixels;
}

} // namespace swf
