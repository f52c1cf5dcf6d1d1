// Picture files that a movie loads in a movie's place (loadMovie("photo.jpg", clip)): a
// version 6 player takes JPEG files besides movies, and shows one as a movie of one frame that
// holds the picture.
#pragma once

#include "reader.h"
#include "result.h"

#include <cstdint>
#include <span>

namespace swf {

// Whether the bytes begin as a JPEG file does (start of image, then a marker), whatever the
// file's name says.
bool looksLikeJpeg(std::span<const uint8_t> bytes);

// The movie a JPEG file stands for: one frame showing the picture with its top left corner at
// the origin, a pixel to a pixel; the stage is the picture's size and the declared length the
// file's. Baseline JPEGs only: progressive ones (and arithmetic coding) were not shown by the
// players of Flash 4 to 6, and are refused. The picture views into the file's bytes, which
// `file` keeps alive. Movie::picture is set; the header's version is left for the player to
// give (the loading movie's).
Expected<Movie> pictureMovie(SharedFile file);

} // namespace swf
