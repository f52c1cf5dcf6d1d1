#pragma once

#include "manifest.h"

#include <QImage>
#include <QString>

#include <optional>

// Draws the layers in order onto a picture of `size`, filled first with `fill` (transparent
// without one). Returns a null image and sets `error` when an SVG cannot be read.
QImage renderLayers(QSize size, const QList<Layer> &layers, const QString &assetsDir, std::optional<QColor> fill,
                    QString *error);

// Every pixel replaced by the nearest colour of `palette` (opaque pictures only).
QImage snapToPalette(const QImage &image, const QList<QColor> &palette);

// One picture of an image list: the backdrop, the halo made from the face's outline, then the
// face itself moved by the state's shift. The result is opaque.
QImage composeListPicture(const QImage &backdrop, const QImage &face, const ListState &state);

// The soft shape of a face's outline: its alpha grown by `spread`, blurred by `blur`, moved by
// `offset`, in `colour` at `opacity`.
QImage makeHalo(const QImage &face, const Halo &halo);
