// Reads a whole SWF movie (FWS or CWS, any version) into the records of types.h.
#pragma once

#include "types.h"

#include <cstdint>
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

ReadResult readMovie(std::span<const uint8_t> file);

// The uncompressed form of a movie: "FWS" header followed by the (inflated) body, bounded by
// the declared length and limits::maxMovieSize. Warnings about the container go to *warnings.
struct UncompressResult {
    std::vector<uint8_t> data;
    std::optional<ReadError> error;
};
UncompressResult uncompressMovie(std::span<const uint8_t> file, std::vector<Warning> *warnings = nullptr);

} // namespace swf
