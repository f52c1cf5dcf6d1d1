#pragma once

#include "format/types.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace moviegen {

struct MovieResult
{
    std::optional<swf::Movie> movie;
    QString error;
    QStringList inputs; // every file read, for the build's dependency list
};

// Builds a movie from its description (a JSON file, see content/README.md): fonts, symbols
// (vector drawings from SVG, texts, pictures, sprites, buttons) and a timeline of scenes in
// which placed symbols appear, move and fade.
MovieResult buildMovie(const QString &descriptionFile);

} // namespace moviegen
