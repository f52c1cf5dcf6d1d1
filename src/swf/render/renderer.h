#pragma once

#include "player/player.h"
#include "scalemode.h"
#include "shapepaths.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

class QPainter;

namespace swf {
namespace media {
class VideoPlayback;
}

struct RenderOptions
{
    ScaleMode scale = ScaleMode::ShowAll;
    bool antialias = true;    // quality "High"; "Low" draws without
    bool transparent = false; // no background: the movie is drawn over what lies behind it
};

// Paints a player's display tree with QPainter. Shapes, glyphs and bitmaps are prepared once per
// character and kept; a renderer belongs to one player.
class Renderer
{
public:
    explicit Renderer(const Player &player);
    ~Renderer();

    // Draws the stage fitted into `viewport` (device pixels of the painter).
    void paint(QPainter &painter, const QRect &viewport, const RenderOptions &options);
    // Draws only what lies in `region` (device pixels); objects wholly outside it are skipped.
    void paint(QPainter &painter, const QRect &viewport, const RenderOptions &options, const QRegion &region);

    // The part of the viewport that looks different since the last call: the old and new
    // places of every top-level object whose state changed, or the whole viewport the first
    // time and whenever the viewport or the options change.
    QRegion changedRegion(const QRect &viewport, const RenderOptions &options);

    // Objects kept as pictures now (see drawFromLayer), for tests and benchmarks.
    size_t keptPictures() const;

    // Device fonts: the family that stands in for a font name a movie asks for.
    static QString deviceFamily(const std::string &fontName);

private:
    struct ObjectState
    {
        uint64_t signature = 0;
        QRectF bounds; // device pixels
    };
    QRectF localBounds(const DisplayObject &obj, int nesting);
    uint64_t signature(const DisplayObject &obj, int nesting) const;
    QTransform viewTransform(const QRect &viewport, ScaleMode mode) const;
    struct PreparedPath
    {
        StyledPath styled;
        QPainterPath qpath;
    };
    using Prepared = std::vector<PreparedPath>;
    struct TextRun
    {
        QPainterPath path; // in the text's own coordinates
        Rgba color;
    };

    void drawList(QPainter &p, const DisplayList &list, const QTransform &world, const ColorTransform &cx,
                  int nesting);
    void drawObject(QPainter &p, const DisplayObject &obj, const QTransform &world, const ColorTransform &cx,
                    int nesting);
    void drawPrepared(QPainter &p, const Prepared &paths, const QTransform &world, const ColorTransform &cx);
    void drawText(QPainter &p, const TextCharacter &text, const QTransform &world, const ColorTransform &cx);
    void drawEditText(QPainter &p, const DisplayObject &obj, const QTransform &world, const ColorTransform &cx);
    void fillBitmap(QPainter &p, const QPainterPath &path, const FillStyle &fill, const QTransform &world,
                    const ColorTransform &cx);
    void fillGradient(QPainter &p, const QPainterPath &path, const FillStyle &fill, const QTransform &world,
                      const ColorTransform &cx);
    // Where drawing goes: the painter given to paint(), or the picture of what a mask covers.
    struct Target
    {
        QPainter *painter = nullptr; // null: nothing drawn here can be seen
        QTransform world;            // the list's transform in the target's pixels
        QRegion cull;                // the target's pixels to draw in; empty: all
        QPoint origin;               // the device position of the target's top left
        QRect rect;                  // the target's pixels that can be seen
    };
    struct MaskLayer;
    void beginMask(std::vector<MaskLayer> &masks, Target below, const DisplayObject &clip, int nesting);
    void endMask(MaskLayer &layer, const Target &below);
    void useTarget(const Target &t);
    void addMaskPaths(std::vector<QPainterPath> &mask, const DisplayObject &obj, const QTransform &world, int nesting);
    void drawLeaf(QPainter &p, const DisplayObject &obj, const QTransform &world, const ColorTransform &cx);
    bool drawFromLayer(QPainter &p, const DisplayObject &obj, const QTransform &world, const ColorTransform &cx,
                       const QRectF &deviceBounds);
    void trimLayers();
    QRect focusHighlightRect(const QTransform &view) const;
    void drawFocusHighlight(QPainter &p);

    const Prepared &shapePaths(const ShapeCharacter &shape);
    const Prepared &morphPaths(const MorphShapeCharacter &morph, uint16_t ratio);
    const std::vector<TextRun> &textRuns(const TextCharacter &text);
    const QPainterPath &glyphPath(const FontCharacter &font, uint32_t index);
    QImage bitmapImage(const Character *bitmap, const ColorTransform &cx);
    // The picture of a video character's frame (the ratio it is placed with).
    QImage videoImage(const VideoCharacter &video, int frame, const ColorTransform &cx);
    const Prepared &drawingPaths(const Drawing &drawing);
    void dropStaleCaches();

    // A shape, morph or static text looks the same wherever it is drawn with the same device
    // transform and colour transform: once seen twice so, it is kept as a picture and copied.
    struct LayerKey
    {
        const Character *character = nullptr;
        double m[6] = {};  // device transform
        double c[8] = {};  // colour transform
        uint16_t ratio = 0;
        bool antialias = true;
        bool operator==(const LayerKey &o) const;
    };
    struct LayerKeyHash
    {
        size_t operator()(const LayerKey &k) const;
    };
    struct Layer
    {
        QImage image;       // premultiplied; null until the key was seen twice
        QPoint origin;      // device position of the picture's top left
        uint64_t lastUse = 0;
        int seen = 0;
    };

    const Player &m_player;
    RenderOptions m_options;
    std::unordered_map<LayerKey, Layer, LayerKeyHash> m_layers;
    size_t m_layerBytes = 0;
    uint64_t m_paintCount = 0;
    // Keyed by character: each loaded movie has characters of its own under the same ids.
    std::unordered_map<const Character *, Prepared> m_shapes;
    std::map<std::pair<const Character *, uint16_t>, Prepared> m_morphs;
    std::unordered_map<const Character *, std::vector<TextRun>> m_texts;
    std::map<std::pair<const Character *, uint32_t>, QPainterPath> m_glyphs;
    std::unordered_map<const Character *, QImage> m_bitmaps;
    struct VideoState
    {
        std::unique_ptr<media::VideoPlayback> playback;
        int frame = -1; // the frame `image` shows
        QImage image;
    };
    std::unordered_map<const Character *, VideoState> m_videos;
    std::unordered_map<const Drawing *, std::pair<uint64_t, Prepared>> m_drawings;
    uint64_t m_unloadsSeen = 0;
    const Character *m_context = nullptr;       // the character being drawn, for its bitmap fills
    const DisplayObject *m_maskApplied = nullptr; // drawn inside its script mask now
    QTransform m_view;                          // stage to device, for masks set by scripts
    QHash<QString, QImage> m_tintedBitmaps;
    // Pixel memory kept from frame to frame for the pictures made in each (what masks cover,
    // their coverage, gradients): memory fresh from the system costs a fault per page.
    std::vector<std::vector<uint32_t>> m_layerBuffers; // one per mask picture open at once
    int m_layersOpen = 0;
    std::vector<uint32_t> m_scratch;
    static QImage imageOn(std::vector<uint32_t> &buffer, QSize size);
    QRegion m_cull;                             // the current target's area to draw in; empty: all
    QPoint m_targetOrigin;                      // device position of the current target's top left
    QRect m_targetRect;                         // the current target's pixels that can be seen
    std::map<std::tuple<int32_t, int32_t, int32_t>, ObjectState> m_lastStates; // (level, depth, order there)
    QRect m_lastViewport;
    QRect m_lastHighlight;
    RenderOptions m_lastOptions;
    bool m_haveStates = false;
    Rgba m_background;
};

// QPainterPath from a backend-free path.
QPainterPath toPainterPath(const VectorPath &path, FillRule rule);
QTransform toQTransform(const Affine &m);
QTransform toQTransform(const Matrix &m);

} // namespace swf
