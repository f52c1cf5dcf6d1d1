// Reads a whole SWF movie (FWS or CWS, any version) into the records of types.h.
#pragma once

#include "types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace swf {

// Why a movie could not be read (wholly). offset is in the uncompressed file.
struct ReadError {
    std::string message;
    uint32_t offset = 0;
};

// The movie, or as much of it as could be read before the error: a truncated file yields the
// header and the tags before the damage, which a player may show.
struct ReadResult {
    Movie movie;
    std::optional<ReadError> error;

    bool ok() const { return !error.has_value(); }
    explicit operator bool() const { return ok(); }
};

// Reads the whole movie. The tags' images and sounds view into one copy of the file that
// they share (or into the inflated form of a compressed file).
ReadResult readMovie(std::span<const uint8_t> file);

// A movie file's bytes and what keeps them alive. Tags read from them view into them.
struct SharedFile {
    std::shared_ptr<const void> owner;
    std::span<const uint8_t> bytes;
};

// Reads the whole movie in place: nothing of the file is copied.
ReadResult readMovie(SharedFile file);

// Reads a movie one top-level tag at a time, so that a player can show the first frame
// before the rest of the file has been read. The header is read at once. An uncompressed
// file is read in place; a compressed one is inflated whole when the reader is made.
class MovieReader {
public:
    explicit MovieReader(SharedFile file);
    ~MovieReader();
    MovieReader(const MovieReader &) = delete;
    MovieReader &operator=(const MovieReader &) = delete;

    // Whether the header could be read; without it no tags come.
    bool headerOk() const;
    const Header &header() const;
    // The next tag of the root timeline; nothing once the tags are over: the End tag was
    // read, the data ran out, or the tag stream is damaged (see error()).
    std::optional<Tag> next();
    bool done() const;
    // Why reading stopped before the end; empty while all is well.
    const std::optional<ReadError> &error() const;
    // Problems met so far that did not stop reading.
    const std::vector<Warning> &warnings() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

// The uncompressed form of a movie: "FWS" header followed by the (inflated) body, bounded by
// the declared length and limits::maxMovieSize. Warnings about the container go to *warnings.
struct UncompressResult {
    std::vector<uint8_t> data;
    std::optional<ReadError> error;
};
UncompressResult uncompressMovie(std::span<const uint8_t> file, std::vector<Warning> *warnings = nullptr);

} // namespace swf
