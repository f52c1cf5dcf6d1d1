// libFuzzer target: reads a movie, runs every bitmap decoder and the action splitter over what
// it holds, and checks that whatever the writer accepts reads back to the same tags. Input that
// begins as a JPEG file goes through the picture loader as well.
#include "format/actions.h"
#include "format/bitmap.h"
#include "format/picture.h"
#include "format/reader.h"
#include "format/writer.h"

#include <cstdlib>
#include <type_traits>
#include <variant>

namespace {

void decodeAll(const std::vector<swf::Tag> &tags, const swf::JPEGTables *&tables)
{
    for (const swf::Tag &t : tags) {
        std::visit(
            [&](const auto &b) {
                using T = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<T, swf::JPEGTables>)
                    tables = &b;
                else if constexpr (std::is_same_v<T, swf::DefineBits>)
                    (void)swf::decodeDefineBits(b, tables);
                else if constexpr (std::is_same_v<T, swf::DefineBitsJPEG2>)
                    (void)swf::decodeDefineBitsJPEG2(b);
                else if constexpr (std::is_same_v<T, swf::DefineBitsJPEG3>)
                    (void)swf::decodeDefineBitsJPEG3(b);
                else if constexpr (std::is_same_v<T, swf::DefineBitsLossless>)
                    (void)swf::decodeDefineBitsLossless(b);
                else if constexpr (std::is_same_v<T, swf::DoAction> || std::is_same_v<T, swf::DoInitAction>)
                    (void)swf::parseActions(b.actions);
                else if constexpr (std::is_same_v<T, swf::DefineButton2>)
                    for (const auto &a : b.actions)
                        (void)swf::parseActions(a.actions);
                else if constexpr (std::is_same_v<T, swf::DefineSprite>)
                    decodeAll(b.controlTags, tables);
            },
            t.body);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const swf::ReadResult read = swf::readMovie(std::span(data, size));
    const swf::JPEGTables *tables = nullptr;
    decodeAll(read.movie.tags, tables);
    if (swf::looksLikeJpeg(std::span(data, size))) {
        const swf::Expected<swf::Movie> picture = swf::pictureMovie(swf::SharedFile{nullptr, std::span(data, size)});
        const swf::JPEGTables *none = nullptr;
        if (picture)
            decodeAll(picture->tags, none);
    }

    // Round trip: a movie the writer accepts must read back with the same tags.
    if (read.ok()) {
        auto written = swf::writeMovie(read.movie);
        if (written.ok()) {
            const swf::ReadResult again = swf::readMovie(*written);
            if (!again.ok() || !(again.movie.tags == read.movie.tags))
                std::abort();
        }
    }
    return 0;
}
