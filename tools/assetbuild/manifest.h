#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

// The description of every asset, read from assets/assets.json.

// One SVG drawn into a picture. Without `rect` it fills the picture; with it, it is fitted into
// the rectangle keeping its proportions (or stretched with `stretch`), centred.
struct Layer
{
    QString svg;                    // path relative to the assets folder
    std::optional<QRectF> rect;     // target rectangle in picture pixels
    std::optional<QRectF> viewBox;  // part of the SVG to draw, in SVG units
    bool mirror = false;            // flipped left to right
    bool stretch = false;
    qreal opacity = 1.0;
};

struct PictureSpec
{
    QString name;           // "Form1.Image1"
    QString format;         // "jpeg" or "bmp"
    int quality = 92;       // JPEG only
    QSize size;
    QColor background = Qt::white;
    QList<Layer> layers;
    // When set, every pixel takes the nearest of these colours: for tiny pictures that must
    // keep hard edges (the renderer always smooths them).
    QList<QColor> palette;
};

// Shadow or glow laid under a button's face, made from the face's own outline.
struct Halo
{
    QColor colour;
    QPoint offset;
    qreal spread = 0;   // pixels the outline grows before blurring
    qreal blur = 0;     // radius of the blur
    qreal opacity = 1;
};

// How one picture of an image list is made from the face: the face moved by `shift`, over the
// halo, if any.
struct ListState
{
    QPoint shift;
    std::optional<Halo> halo;
};

struct ListSpec
{
    QString name;                 // "botaoaulas"
    QString button;               // the picture stored with the button: "Form1.Image3"
    QSize size;
    QString backdropPicture;      // the picture the button lies on
    QPoint backdropAt;            // the button's place on it
    QList<Layer> face;            // drawn on a transparent canvas of `size`
    QList<ListState> states;      // picture 0, 1, 2...
};

struct CursorSpec
{
    QString name;                 // resource name: "MAO"
    QString source;               // pixel-art text file
};

struct IconSpec
{
    QString name;                 // resource name: "MAINICON"
    QList<Layer> layers;
    QList<QColor> palette;
};

struct Manifest
{
    QList<PictureSpec> pictures;
    QList<ListSpec> lists;
    QList<CursorSpec> cursors;
    QList<IconSpec> icons;
};

// Reads the manifest; on failure returns nothing and sets `error`.
std::optional<Manifest> readManifest(const QString &path, QString *error);
