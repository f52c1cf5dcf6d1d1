// The tags an MP3 file carries about itself: an ID3v2 tag at its start (versions 2.2 to 2.4),
// an ID3v1 tag in its last 128 bytes. Nothing here needs the sound itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swf {

struct Id3Field
{
    std::string name;  // a frame id ("TIT2", "COMM") or a short name ("songname")
    std::string value; // UTF-8
};

// The fields a loaded sound's `id3` object holds: every text frame and comment of the ID3v2 tag
// under its frame id (three-letter ids of version 2.2 under their later names), and the short
// names songname, artist, album, year, comment, track and genre, from the ID3v2 frames where
// the file has them, otherwise from its ID3v1 tag. Each name once, in the order first seen.
// A damaged or truncated tag gives what could be read before the damage.
std::vector<Id3Field> readId3Tags(std::span<const uint8_t> bytes);

} // namespace swf
