// What scripts do with display objects: find them by name and path, read and set their
// properties, make, move and remove them, measure them, drag them, mask them and draw in them.

#include "hittest.h"
#include "player.h"
#include "format/asciicase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace swf {

namespace {

constexpr double Pi = 3.14159265358979323846;
// removeMovieClip takes away only clips at script depths 0 up to this one; a clip above it
// (where swapDepths or createEmptyMovieClip may put one) stays.
constexpr int32_t MaxRemovableDepth = 1048575;

// The matrix keeps its scale and rotation in 16.16 fixed point, as the file format does.
double fixed16(double v)
{
    return std::trunc(v * 65536.0) / 65536.0;
}

// Positions are whole twips.
double toTwips(double px)
{
    return std::trunc(px * 20.0);
}

std::optional<Affine> inverse(const Affine &m)
{
    const double det = m.determinant();
    if (std::abs(det) < 1e-12)
        return std::nullopt;
    return Affine{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.ty - m.d * m.tx) / det,
                  (m.b * m.tx - m.a * m.ty) / det};
}

// A coordinate in twips as a Twips value: held within its range (a clip scaled a trillion
// times still measures), NaN as 0.
int32_t heldTwips(double v)
{
    if (std::isnan(v))
        return 0;
    return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

struct Box
{
    double xMin = std::numeric_limits<double>::infinity();
    double yMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    double yMax = -std::numeric_limits<double>::infinity();
    bool empty() const { return !(xMin <= xMax && yMin <= yMax); }
    void add(double x, double y)
    {
        xMin = std::min(xMin, x);
        yMin = std::min(yMin, y);
        xMax = std::max(xMax, x);
        yMax = std::max(yMax, y);
    }
    void add(const Rect &r, const Affine &m)
    {
        if (r.xMax.value < r.xMin.value || r.yMax.value < r.yMin.value)
            return;
        const double xs[2] = {double(r.xMin.value), double(r.xMax.value)};
        const double ys[2] = {double(r.yMin.value), double(r.yMax.value)};
        for (double x : xs) {
            for (double y : ys)
                add(m.mapX(x, y), m.mapY(x, y));
        }
    }
    Rect rect() const
    {
        return Rect{Twips{heldTwips(std::floor(xMin))}, Twips{heldTwips(std::ceil(xMax))},
                    Twips{heldTwips(std::floor(yMin))}, Twips{heldTwips(std::ceil(yMax))}};
    }
};

Rect blend(const Rect &a, const Rect &b, uint16_t ratio)
{
    const double t = ratio / 65535.0;
    auto mix = [t](Twips x, Twips y) { return Twips{int32_t(std::lround(x.value + (y.value - x.value) * t))}; };
    return Rect{mix(a.xMin, b.xMin), mix(a.xMax, b.xMax), mix(a.yMin, b.yMin), mix(a.yMax, b.yMax)};
}

// Bounds of what `obj` shows, through `m` (its own coordinates to the wanted ones).
void addBounds(Box &box, const DisplayObject &obj, const Affine &m, int nesting)
{
    if (!obj.character || nesting > PlayerLimits::MaxNesting)
        return;
    if (obj.drawing && obj.drawing->hasBounds)
        box.add(obj.drawing->bounds, m);
    switch (obj.character->kind) {
    case CharacterKind::Shape:
        box.add(static_cast<const ShapeCharacter *>(obj.character)->def->shapeBounds, m);
        break;
    case CharacterKind::MorphShape: {
        const auto *d = static_cast<const MorphShapeCharacter *>(obj.character)->def;
        box.add(blend(d->startBounds, d->endBounds, obj.ratio), m);
        break;
    }
    case CharacterKind::Text:
        // In the character's own coordinates: the text's matrix places only the glyphs.
        box.add(static_cast<const TextCharacter *>(obj.character)->def->textBounds, m);
        break;
    case CharacterKind::EditText:
        box.add(obj.text ? obj.text->bounds() : static_cast<const EditTextCharacter *>(obj.character)->def->bounds, m);
        break;
    case CharacterKind::Bitmap: {
        const BitmapPixels &px = static_cast<const BitmapCharacter *>(obj.character)->pixels();
        box.add(Rect{Twips{0}, Twips{px.width * 20}, Twips{0}, Twips{px.height * 20}}, m);
        break;
    }
    case CharacterKind::Sprite:
    case CharacterKind::Button: {
        const DisplayList *children = obj.timeline ? &obj.timeline->displayList() : obj.buttonState.get();
        if (children) {
            for (const auto &[d, child] : *children) {
                if (!child.isMask)
                    addBounds(box, child, m * child.matrix, nesting + 1);
            }
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

// ---- Navigation ------------------------------------------------------------------------------

bool Player::namesIgnoreCase(const DisplayObject &obj) const
{
    const LoadedMovie *movie = movieOf(obj);
    return (movie ? movie->version() : version()) <= 6;
}

DisplayObject *Player::childByName(const TimelineInstance &timeline, std::string_view name)
{
    if (name.empty())
        return nullptr;
    const bool ignoreCase = (timeline.m_movie ? timeline.m_movie->version() : version()) <= 6;
    for (auto &[depth, obj] : const_cast<TimelineInstance &>(timeline).m_list) {
        ++m_workSteps;
        if (sameName(obj.name, name, ignoreCase))
            return &obj;
    }
    return nullptr;
}

DisplayObject *Player::childByName(DisplayObject &obj, std::string_view name)
{
    if (obj.timeline)
        return childByName(*obj.timeline, name);
    if (!obj.buttonState || name.empty())
        return nullptr;
    const bool ignoreCase = namesIgnoreCase(obj);
    for (auto &[depth, child] : *obj.buttonState) {
        if (sameName(child.name, name, ignoreCase))
            return &child;
    }
    return nullptr;
}

std::string Player::targetPath(const DisplayObject &obj, bool slashes) const
{
    std::vector<const DisplayObject *> chain;
    const DisplayObject *o = &obj;
    while (o && chain.size() <= size_t(PlayerLimits::MaxNesting) + 1) {
        chain.push_back(o);
        o = parentObject(*o);
    }
    const DisplayObject *top = chain.back();
    const bool isLevel = top->parent == nullptr && top->timeline && top->timeline->level() >= 0;
    std::string out;
    if (slashes) {
        if (isLevel && top->timeline->level() != 0)
            out.append("_level").append(std::to_string(top->timeline->level()));
        for (size_t i = chain.size() - (isLevel ? 1 : 0); i-- > 0;)
            out.append(1, '/').append(chain[i]->name);
        if (out.empty())
            out.push_back('/');
        return out;
    }
    if (isLevel)
        out.append("_level").append(std::to_string(top->timeline->level()));
    else
        out = top->name;
    for (size_t i = chain.size() - 1; i-- > 0;)
        out.append(1, '.').append(chain[i]->name);
    return out;
}

DisplayObject *Player::resolveTarget(DisplayObject &from, std::string_view path)
{
    DisplayObject *at = &from;
    if (path.empty())
        return at;
    auto parentOfObj = [](DisplayObject *o) -> DisplayObject * { return o ? parentObject(*o) : nullptr; };
    auto rootOf = [&](DisplayObject *o) -> DisplayObject * {
        if (o && !o->timeline && !o->parent && o->holder)
            o = o->holder;
        return o && o->timeline ? levelOf(*o->timeline) : o && o->parent ? levelOf(*o->parent) : nullptr;
    };
    auto step = [&](DisplayObject *o, std::string_view seg, bool first) -> DisplayObject * {
        if (!o)
            return nullptr;
        if (seg.empty() || seg == ".")
            return o;
        if (seg == ".." || sameName(seg, "_parent", true))
            return parentOfObj(o);
        if (first && sameName(seg, "_root", true))
            return rootOf(o);
        if (first && sameName(seg, "this", true))
            return o;
        if (first && seg.size() > 6 && sameName(seg.substr(0, 6), "_level", true)) {
            int n = 0;
            for (char c : seg.substr(6)) {
                if (c < '0' || c > '9' || n > PlayerLimits::MaxLevelNumber)
                    return nullptr;
                n = n * 10 + (c - '0');
            }
            return level(n);
        }
        return childByName(*o, seg);
    };
    const bool slashes = path.find('/') != std::string_view::npos || path == "..";
    const char sep = slashes ? '/' : '.';
    size_t pos = 0;
    bool first = true;
    if (slashes && path[0] == '/') {
        at = rootOf(at);
        pos = 1;
        first = false;
    }
    int guard = 0;
    while (pos <= path.size() && at) {
        if (++guard > 4096)
            return nullptr;
        size_t end = path.find(sep, pos);
        if (end == std::string_view::npos)
            end = path.size();
        // A dot path may still say "..": "_parent" is its way, but "../a" is slashes anyway.
        at = step(at, path.substr(pos, end - pos), first);
        first = false;
        if (end == path.size())
            break;
        pos = end + 1;
    }
    return at;
}

// ---- Properties ------------------------------------------------------------------------------

ScaleRotation Player::scaleRotation(DisplayObject &obj)
{
    if (obj.scaleRotation)
        return *obj.scaleRotation;
    const Affine &m = obj.matrix;
    ScaleRotation sr;
    sr.xscale = std::sqrt(m.a * m.a + m.b * m.b) * 100;
    sr.yscale = std::sqrt(m.c * m.c + m.d * m.d) * 100;
    sr.rotation = (m.a == 0 && m.b == 0) ? 0 : std::atan2(m.b, m.a) * 180 / Pi;
    return sr;
}

// Scale and rotation go back into the matrix; the skew it had stays. Files of version 5 on keep
// what was set beside it, so it reads back as set; version 4 reads it from the matrix.
static void applyScaleRotation(DisplayObject &obj, const ScaleRotation &sr, bool keep)
{
    Affine &m = obj.matrix;
    // The axes point where the kept scales say: an axis flipped by a negative scale set before
    // is not a half turn, so that _yscale -100 after _xscale -100 flips the other way too. A
    // column scaled to nothing holds no direction: the other one gives it, and so no skew
    // (menus that open by growing a scale from 0 come back as they were).
    const double fx = obj.scaleRotation && obj.scaleRotation->xscale < 0 ? -1 : 1;
    const double fy = obj.scaleRotation && obj.scaleRotation->yscale < 0 ? -1 : 1;
    const bool noX = m.a == 0 && m.b == 0, noY = m.c == 0 && m.d == 0;
    const double ax = std::atan2(fx * m.b, fx * m.a), ay = std::atan2(-fy * m.c, fy * m.d);
    const double rx = noX ? (noY ? 0 : ay) : ax;
    const double ry = noY ? rx : ay;
    const double skew = ry - rx;
    const double r = sr.rotation * Pi / 180;
    const double xs = sr.xscale / 100;
    const double ys = sr.yscale / 100;
    m.a = fixed16(xs * std::cos(r));
    m.b = fixed16(xs * std::sin(r));
    m.c = fixed16(-ys * std::sin(r + skew));
    m.d = fixed16(ys * std::cos(r + skew));
    if (keep)
        obj.scaleRotation = sr;
    else
        obj.scaleRotation.reset();
    obj.scriptMoved = true;
}

bool Player::keepsScaleRotation(const DisplayObject &obj) const
{
    const LoadedMovie *movie = movieOf(obj);
    return (movie ? movie->version() : version()) >= 5;
}

void Player::setX(DisplayObject &obj, double px)
{
    if (!std::isfinite(px))
        return;
    obj.matrix.tx = toTwips(px);
    obj.scriptMoved = true;
    ++m_changes;
}

void Player::setY(DisplayObject &obj, double px)
{
    if (!std::isfinite(px))
        return;
    obj.matrix.ty = toTwips(px);
    obj.scriptMoved = true;
    ++m_changes;
}

void Player::setXScale(DisplayObject &obj, double percent)
{
    if (!std::isfinite(percent))
        return;
    ScaleRotation sr = scaleRotation(obj);
    sr.xscale = percent;
    applyScaleRotation(obj, sr, keepsScaleRotation(obj));
    ++m_changes;
}

void Player::setYScale(DisplayObject &obj, double percent)
{
    if (!std::isfinite(percent))
        return;
    ScaleRotation sr = scaleRotation(obj);
    sr.yscale = percent;
    applyScaleRotation(obj, sr, keepsScaleRotation(obj));
    ++m_changes;
}

void Player::setRotation(DisplayObject &obj, double degrees)
{
    if (!std::isfinite(degrees))
        return;
    double r = std::fmod(degrees, 360.0);
    if (r > 180)
        r -= 360;
    else if (r < -180)
        r += 360;
    ScaleRotation sr = scaleRotation(obj);
    sr.rotation = r;
    applyScaleRotation(obj, sr, keepsScaleRotation(obj));
    ++m_changes;
}

void Player::setAlpha(DisplayObject &obj, double percent)
{
    if (!std::isfinite(percent))
        return;
    // The colour transform multiplies in 8.8 fixed point.
    obj.cxform.am = std::trunc(percent * 256 / 100) / 256;
    obj.scriptMoved = true;
    ++m_changes;
}

void Player::setVisible(DisplayObject &obj, bool visible)
{
    if (obj.visible == visible)
        return;
    ++m_changes;
    obj.visible = visible;
    // Hidden, a button or clip gives up the focus (it may be given it again while hidden).
    if (!visible && m_focus && m_focus == obj.serial && !obj.text)
        setFocus(nullptr);
}

void Player::setMatrix(DisplayObject &obj, const Affine &m)
{
    obj.matrix = m;
    obj.scaleRotation.reset();
    obj.scriptMoved = true;
    ++m_changes;
}

void Player::setColorTransform(DisplayObject &obj, const ColorTransform &cx)
{
    obj.cxform = cx;
    obj.scriptMoved = true;
    ++m_changes;
}

std::optional<Rect> Player::boundsInParent(const DisplayObject &obj)
{
    Box box;
    addBounds(box, obj, obj.matrix, 0);
    if (box.empty())
        return std::nullopt;
    return box.rect();
}

void Player::setWidth(DisplayObject &obj, double px)
{
    const std::optional<Rect> b = boundsInParent(obj);
    if (!b || !std::isfinite(px) || b->width().value <= 0)
        return;
    ScaleRotation sr = scaleRotation(obj);
    sr.xscale = sr.xscale * (px * 20) / b->width().value;
    applyScaleRotation(obj, sr, keepsScaleRotation(obj));
    ++m_changes;
}

void Player::setHeight(DisplayObject &obj, double px)
{
    const std::optional<Rect> b = boundsInParent(obj);
    if (!b || !std::isfinite(px) || b->height().value <= 0)
        return;
    ScaleRotation sr = scaleRotation(obj);
    sr.yscale = sr.yscale * (px * 20) / b->height().value;
    applyScaleRotation(obj, sr, keepsScaleRotation(obj));
    ++m_changes;
}

void Player::setName(DisplayObject &obj, std::string name)
{
    obj.name = std::move(name);
}

void Player::setQuality(int q)
{
    m_quality = std::clamp(q, 0, 3);
    ++m_changes;
}

Point Player::mouseIn(const DisplayObject &obj)
{
    const Point p = globalToLocal(obj, Point{m_pointerX, m_pointerY});
    return Point{p.x / 20, p.y / 20};
}

Player::PropertyValue Player::property(DisplayObject &obj, Property p)
{
    PropertyValue v;
    auto number = [&v](double d) { v.number = d; };
    auto string = [&v](std::string s) {
        v.isString = true;
        v.string = std::move(s);
    };
    switch (p) {
    case Property::X: number(x(obj)); break;
    case Property::Y: number(y(obj)); break;
    case Property::XScale: number(scaleRotation(obj).xscale); break;
    case Property::YScale: number(scaleRotation(obj).yscale); break;
    case Property::CurrentFrame:
        // A timeline without frames is on none.
        if (obj.timeline && obj.timeline->def().frameCount() == 0)
            number(0);
        else
            number(obj.timeline ? std::max(1, obj.timeline->frame() + 1) : 1);
        break;
    case Property::TotalFrames: {
        int total = obj.timeline ? obj.timeline->def().frameCount() : 1;
        if (obj.timeline && obj.timeline->def().declaredFrames >= 0)
            total = obj.timeline->def().declaredFrames;
        if (obj.timeline && obj.timeline->m_movie && obj.timeline->m_def == &obj.timeline->m_movie->rootCharacter.timeline)
            total = std::max<int>(total, obj.timeline->m_movie->header.frameCount);
        number(total);
        break;
    }
    case Property::Alpha: number(alpha(obj)); break;
    case Property::Visible: number(obj.visible ? 1 : 0); break;
    case Property::Width: {
        const std::optional<Rect> b = boundsInParent(obj);
        number(b ? b->width().value / 20.0 : 0);
        break;
    }
    case Property::Height: {
        const std::optional<Rect> b = boundsInParent(obj);
        number(b ? b->height().value / 20.0 : 0);
        break;
    }
    case Property::Rotation:
        // A clip scaled to nothing across has lost its direction, which reads as 90 degrees;
        // scaling it back keeps the direction it had, so this is for reading only.
        if (!obj.scaleRotation && obj.matrix.a == 0 && obj.matrix.b == 0)
            number(90);
        else
            number(scaleRotation(obj).rotation);
        break;
    case Property::Target: string(targetPath(obj, true)); break;
    case Property::FramesLoaded: number(obj.timeline ? obj.timeline->framesLoaded() : 1); break;
    case Property::Name: string(obj.name); break;
    case Property::DropTarget: string(dropTarget(obj)); break;
    case Property::Url: {
        const LoadedMovie *movie = movieOf(obj);
        string(movie ? movie->url : std::string());
        break;
    }
    case Property::HighQuality: number(m_quality == 0 ? 0 : m_quality == 3 ? 2 : 1); break;
    case Property::FocusRect: number(m_focusRect ? 1 : 0); break;
    case Property::SoundBufTime: number(m_soundBufTime); break;
    case Property::Quality: {
        static const char *const names[] = {"LOW", "MEDIUM", "HIGH", "BEST"};
        string(names[std::clamp(m_quality, 0, 3)]);
        break;
    }
    case Property::XMouse: number(mouseIn(obj).x); break;
    case Property::YMouse: number(mouseIn(obj).y); break;
    }
    return v;
}

void Player::setProperty(DisplayObject &obj, Property p, double value)
{
    switch (p) {
    case Property::X: setX(obj, value); break;
    case Property::Y: setY(obj, value); break;
    case Property::XScale: setXScale(obj, value); break;
    case Property::YScale: setYScale(obj, value); break;
    case Property::Alpha: setAlpha(obj, value); break;
    case Property::Visible:
        if (!std::isnan(value))
            setVisible(obj, value != 0);
        break;
    case Property::Width: setWidth(obj, value); break;
    case Property::Height: setHeight(obj, value); break;
    case Property::Rotation: setRotation(obj, value); break;
    case Property::HighQuality:
        if (std::isfinite(value)) {
            const long n = long(value);
            setQuality(n == 0 ? 0 : n >= 2 ? 3 : 2);
        }
        break;
    case Property::FocusRect:
        if (!std::isnan(value))
            m_focusRect = value != 0;
        break;
    case Property::SoundBufTime:
        if (std::isfinite(value))
            m_soundBufTime = std::trunc(value);
        break;
    case Property::Name: {
        // A number as a name: printed as the script prints numbers is the host's business;
        // whole numbers are common enough to handle here.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", value);
        setName(obj, buf);
        break;
    }
    default:
        break; // read-only
    }
}

// ---- Operations ------------------------------------------------------------------------------

DisplayObject *Player::placeDynamic(TimelineInstance &timeline, DisplayObject &&obj, int32_t scriptDepth,
                                    const std::function<void(DisplayObject &)> &init, bool anyDepth)
{
    const bool inRange = anyDepth ? scriptDepth <= std::numeric_limits<int32_t>::max() - ScriptDepthOffset
                                  : scriptDepth >= PlayerLimits::MinScriptDepth
                                        && scriptDepth <= PlayerLimits::MaxScriptDepth;
    if (!inRange) {
        problem("script depth " + std::to_string(scriptDepth) + " out of range");
        return nullptr;
    }
    if (m_dynamicObjects >= PlayerLimits::MaxDynamicObjects) {
        problem("too many clips made by scripts");
        return nullptr;
    }
    int nesting = 0;
    for (const TimelineInstance *t = &timeline; t && t->m_owner && t->m_owner->parent; t = t->m_owner->parent) {
        if (++nesting > PlayerLimits::MaxNesting) {
            problem("clips made by scripts nested too deep");
            return nullptr;
        }
    }
    obj.depth = scriptDepth + ScriptDepthOffset;
    obj.dynamic = true;
    obj.placedFrame = -1;
    DisplayObject *placed = placeIn(timeline.m_list, &timeline, std::move(obj), nesting + 1);
    if (!placed)
        return nullptr;
    ++m_dynamicObjects;
    const std::weak_ptr<int> alive = placed->alive;
    if (init)
        init(*placed);
    if (!alive.expired() && m_scriptHost)
        m_scriptHost->created(*this, *placed);
    if (alive.expired())
        return nullptr;
    if (placed->timeline) {
        // Made by a script: it is constructed at once, its construct, initialize and load
        // events queued.
        queueClipEvent(*placed, ClipEventKind::Construct);
        queueClipEvent(*placed, ClipEventKind::Initialize);
        if (m_scriptHost) {
            QueuedActions q{placed->parent, placed->parent->aliveToken(), nullptr, QueuedKind::Construct, placed,
                            placed->alive, ClipEventKind::Construct};
            m_scriptHost->event(*this, q);
        }
        if (alive.expired())
            return nullptr;
        queueClipEvent(*placed, ClipEventKind::Load);
    }
    return placed;
}

DisplayObject *Player::duplicate(DisplayObject &obj, const std::string &name, int32_t depth,
                                 const std::function<void(DisplayObject &)> &init)
{
    if (!obj.parent || !obj.character)
        return nullptr;
    DisplayObject copy;
    copy.character = obj.character;
    copy.matrix = obj.matrix;
    copy.cxform = obj.cxform;
    copy.ratio = obj.ratio;
    copy.name = name;
    copy.clipActions = obj.clipActions;
    copy.visible = obj.visible;
    copy.scaleRotation = obj.scaleRotation;
    copy.scriptMoved = true;
    if (obj.drawing)
        copy.drawing = std::make_unique<Drawing>(*obj.drawing);
    // Taken first: a copy placed at the original's own depth replaces (and frees) the original.
    // A clip a movie was loaded into plays, and holds, that movie; its copy is of the clip's own
    // symbol, from the movie of the timeline it sits in, and must not point into the one the
    // original may take with it.
    LoadedMovie *movie = obj.timeline ? obj.timeline->m_movie : nullptr;
    if (movie && obj.timeline->m_movieHold.get() == movie)
        movie = obj.parent ? obj.parent->m_movie : nullptr;
    DisplayObject *made = placeDynamic(*obj.parent, std::move(copy), depth, init);
    if (made && made->timeline && movie)
        made->timeline->m_movie = movie;
    return made;
}

DisplayObject *Player::attach(DisplayObject &into, const std::string &exportName, const std::string &name,
                              int32_t depth, const std::function<void(DisplayObject &)> &init)
{
    if (!into.timeline)
        return nullptr;
    LoadedMovie *movie = into.timeline->m_movie ? into.timeline->m_movie : m_main;
    const std::string key = asciiLowered(exportName);
    const auto it = movie->exports.find(key);
    if (it == movie->exports.end())
        return nullptr;
    // Exported in a frame the movie has not played yet: not there for scripts.
    if (const auto f = movie->exportFrames.find(key); f != movie->exportFrames.end() && f->second > movie->furthestFrame)
        return nullptr;
    const Character *c = movie->character(it->second);
    if (!c || (c->kind != CharacterKind::Sprite && c->kind != CharacterKind::Button))
        return nullptr;
    DisplayObject obj;
    obj.character = c;
    obj.name = name;
    return placeDynamic(*into.timeline, std::move(obj), depth, init);
}

DisplayObject *Player::createEmpty(DisplayObject &into, const std::string &name, int32_t depth)
{
    if (!into.timeline)
        return nullptr;
    if (!m_emptySprite) {
        TimelineDef empty;
        empty.frames.resize(1);
        m_emptySprite = std::make_unique<SpriteCharacter>(0, std::move(empty));
    }
    DisplayObject obj;
    obj.character = m_emptySprite.get();
    obj.name = name;
    LoadedMovie *movie = into.timeline->m_movie;
    DisplayObject *made = placeDynamic(*into.timeline, std::move(obj), depth, {}, true);
    if (made && made->timeline)
        made->timeline->m_movie = movie;
    return made;
}

DisplayObject *Player::createTextField(DisplayObject &into, const std::string &name, int32_t depth, const Rect &bounds)
{
    if (!into.timeline)
        return nullptr;
    LoadedMovie *movie = into.timeline->m_movie ? into.timeline->m_movie : m_main;
    if (!movie->scriptField) {
        movie->scriptField = std::make_unique<EditTextCharacter>(m_scriptFieldDef);
        movie->scriptField->movie = movie;
    }
    DisplayObject obj;
    obj.character = movie->scriptField.get();
    obj.name = name;
    DisplayObject *made = placeDynamic(*into.timeline, std::move(obj), depth, {});
    if (made) {
        // Not the tag's field: an empty one of its own box, in Times New Roman 12.
        made->text = std::make_unique<TextField>(bounds, movie->fonts);
        made->text->setChangeCounter(&m_changes);
        ++m_changes;
    }
    return made;
}

bool Player::remove(DisplayObject &obj)
{
    if (!obj.parent || obj.leaving || obj.scriptDepth() < 0 || obj.scriptDepth() > MaxRemovableDepth)
        return false;
    DisplayList &list = obj.parent->m_list;
    const auto it = findIn(list, obj);
    if (it == list.end())
        return false;
    removeAt(list, it);
    return true;
}

bool Player::swapDepths(DisplayObject &obj, int32_t depth)
{
    if (!obj.parent || depth < PlayerLimits::MinScriptDepth || depth > PlayerLimits::MaxScriptDepth)
        return false;
    // A clip outside that range (made deeper or higher by createEmptyMovieClip) stays put.
    if (!obj.leaving
        && (obj.scriptDepth() < PlayerLimits::MinScriptDepth || obj.scriptDepth() > PlayerLimits::MaxScriptDepth))
        return false;
    DisplayList &list = obj.parent->m_list;
    const int32_t to = depth + ScriptDepthOffset;
    const int32_t from = obj.depth;
    if (to == from)
        return true;
    auto mine = findIn(list, obj);
    if (mine == list.end())
        return false;
    // Nodes keep their addresses when their keys change.
    auto node = list.extract(mine);
    if (auto other = list.find(to); other != list.end()) {
        auto otherNode = list.extract(other);
        otherNode.key() = DepthKey(from, orderBelow(list, from));
        otherNode.mapped().depth = from;
        otherNode.mapped().leaving = false;
        otherNode.mapped().unloaded = false;
        otherNode.mapped().scriptMoved = true;
        list.insert(std::move(otherNode));
    }
    node.key() = DepthKey(to, orderBelow(list, to));
    node.mapped().depth = to;
    node.mapped().leaving = false;
    node.mapped().unloaded = false;
    node.mapped().scriptMoved = true;
    list.insert(std::move(node));
    ++m_changes;
    return true;
}

bool Player::swapDepths(DisplayObject &obj, DisplayObject &other)
{
    if (!obj.parent || obj.parent != other.parent)
        return false;
    return swapDepths(obj, other.scriptDepth());
}

int32_t Player::nextHighestDepth(const TimelineInstance &timeline) const
{
    if (timeline.m_list.empty())
        return 0;
    const int32_t top = timeline.m_list.rbegin()->first - ScriptDepthOffset;
    return top < 0 ? 0 : top + 1;
}

Affine Player::worldMatrix(const DisplayObject &obj) const
{
    Affine m = obj.matrix;
    const DisplayObject *o = &obj;
    for (int guard = 0; parentObject(*o) && guard <= PlayerLimits::MaxNesting; ++guard) {
        o = parentObject(*o);
        m = o->matrix * m;
    }
    return m;
}

Point Player::localToGlobal(const DisplayObject &obj, Point p) const
{
    const Affine m = worldMatrix(obj);
    return Point{m.mapX(p.x, p.y), m.mapY(p.x, p.y)};
}

Point Player::globalToLocal(const DisplayObject &obj, Point p) const
{
    const std::optional<Point> q = unmap(worldMatrix(obj), p);
    return q ? *q : Point{};
}

std::optional<Rect> Player::bounds(DisplayObject &obj, const DisplayObject *space)
{
    Affine m;
    if (space && space != &obj) {
        const std::optional<Affine> inv = inverse(worldMatrix(*space));
        if (!inv)
            return std::nullopt;
        m = *inv * worldMatrix(obj);
    }
    Box box;
    addBounds(box, obj, m, 0);
    if (box.empty())
        return std::nullopt;
    return box.rect();
}

std::optional<Rect> Player::stageBounds(const DisplayObject &obj) const
{
    Box box;
    addBounds(box, obj, worldMatrix(obj), 0);
    if (box.empty())
        return std::nullopt;
    return box.rect();
}

std::optional<Rect> Player::hitAreaBounds(const DisplayObject &button) const
{
    if (!button.character || button.character->kind != CharacterKind::Button)
        return std::nullopt;
    const auto &b = *static_cast<const ButtonCharacter *>(button.character);
    if (!b.records)
        return std::nullopt;
    const Affine world = worldMatrix(button);
    Box box;
    for (const ButtonRecord &r : *b.records) {
        if (!r.buttonStateHitTest)
            continue;
        DisplayObject part;
        part.character = character(b, r.characterId);
        addBounds(box, part, world * Affine::from(r.placeMatrix), 1);
    }
    if (box.empty())
        return std::nullopt;
    return box.rect();
}

bool Player::hitTest(DisplayObject &obj, double x, double y, bool shape)
{
    const DisplayObject *level = &obj;
    for (int guard = 0; parentObject(*level) && guard <= PlayerLimits::MaxNesting; ++guard)
        level = parentObject(*level);
    if (!shape) {
        // The point is in the root's coordinates: onto the stage, to whole twips, against
        // what the object covers there.
        const Affine &root = level->matrix;
        const double sx = std::round(root.mapX(x, y));
        const double sy = std::round(root.mapY(x, y));
        Box box;
        addBounds(box, obj, worldMatrix(obj), 0);
        return !box.empty() && sx >= std::floor(box.xMin) && sx <= std::ceil(box.xMax) && sy >= std::floor(box.yMin)
               && sy <= std::ceil(box.yMax);
    }
    // A mask a script set is left out, unless it takes the pointer itself; so is what a clip
    // held while it was a mask, after it is one no more (a clip drawn by script is hit again, one
    // of placed shapes is not); what a mask hides of its clip is left out too.
    const bool takesPointer = clipTakesPointer(obj);
    if (obj.isMask && !takesPointer)
        return false;
    if (!shapeHit(obj, x, y, !takesPointer))
        return false;
    const DisplayObject *mask = findSerial(obj.maskSerial);
    return !mask || shapeHit(*mask, x, y);
}

// The original player takes the point through the parent's transform forwards (as though
// going from the parent's space to the stage), not backwards: the traces of movies that move
// or scale a clip's parents only fit that.
bool Player::shapeHit(const DisplayObject &obj, double x, double y, bool skipMaskParts) const
{
    Affine parentWorld;
    if (const DisplayObject *parent = parentObject(obj))
        parentWorld = worldMatrix(*parent);
    const Point p{parentWorld.mapX(x, y), parentWorld.mapY(x, y)};
    return objectContains(*this, obj, p, 0, skipMaskParts);
}

bool Player::hitTest(DisplayObject &obj, DisplayObject &other)
{
    Box a;
    Box b;
    addBounds(a, obj, worldMatrix(obj), 0);
    addBounds(b, other, worldMatrix(other), 0);
    return !a.empty() && !b.empty() && a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax && b.yMin <= a.yMax;
}

// ---- Dragging --------------------------------------------------------------------------------

void Player::startDrag(DisplayObject &obj, bool lockCenter, std::optional<Rect> constraint)
{
    m_dragSerial = obj.serial;
    m_dragLock = lockCenter;
    m_dragBounds = constraint;
    m_dragOffsetX = m_dragOffsetY = 0;
    if (!lockCenter) {
        Affine parentWorld;
        if (obj.parent && obj.parent->owner())
            parentWorld = worldMatrix(*obj.parent->owner());
        const std::optional<Point> p = unmap(parentWorld, Point{m_pointerX, m_pointerY});
        if (p) {
            m_dragOffsetX = obj.matrix.tx - p->x;
            m_dragOffsetY = obj.matrix.ty - p->y;
        }
    }
    dragFollow();
}

void Player::stopDrag()
{
    if (DisplayObject *obj = findSerial(m_dragSerial))
        m_dropTargets[obj->serial] = dropTarget(*obj);
    m_dragSerial = 0;
}

const DisplayObject *Player::dragged()
{
    return findSerial(m_dragSerial);
}

void Player::dragFollow()
{
    DisplayObject *obj = findSerial(m_dragSerial);
    if (!obj) {
        m_dragSerial = 0;
        return;
    }
    Affine parentWorld;
    if (obj->parent && obj->parent->owner())
        parentWorld = worldMatrix(*obj->parent->owner());
    const std::optional<Point> p = unmap(parentWorld, Point{m_pointerX, m_pointerY});
    if (!p)
        return;
    double nx = std::round(p->x + m_dragOffsetX);
    double ny = std::round(p->y + m_dragOffsetY);
    if (m_dragBounds) {
        const Rect &r = *m_dragBounds;
        nx = std::clamp(nx, double(std::min(r.xMin.value, r.xMax.value)), double(std::max(r.xMin.value, r.xMax.value)));
        ny = std::clamp(ny, double(std::min(r.yMin.value, r.yMax.value)), double(std::max(r.yMin.value, r.yMax.value)));
    }
    // A dragged clip is placed by the drag from then on, moved or not: the timeline's moves
    // no longer reach it.
    obj->scriptMoved = true;
    if (nx != obj->matrix.tx || ny != obj->matrix.ty) {
        obj->matrix.tx = nx;
        obj->matrix.ty = ny;
        ++m_changes;
    }
    m_dropTargets[obj->serial] = dropTarget(*obj);
}

// The topmost clip whose shape lies under (x, y) (parent coordinates of `list`), the dragged
// clip and what it holds left out; the innermost such clip.
DisplayObject *Player::topClipAt(DisplayList &list, double x, double y, const DisplayObject *skip, int nesting)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return nullptr;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        DisplayObject &obj = it->second;
        if (&obj == skip || !obj.timeline || !obj.visible || obj.isMask || obj.clipDepth)
            continue;
        if (!objectContains(*this, obj, Point{x, y}, nesting + 1))
            continue;
        const std::optional<Point> local = unmap(obj.matrix, Point{x, y});
        if (local) {
            if (DisplayObject *inner = topClipAt(obj.timeline->m_list, local->x, local->y, skip, nesting + 1))
                return inner;
        }
        return &obj;
    }
    return nullptr;
}

std::string Player::dropTarget(const DisplayObject &obj)
{
    if (obj.serial != m_dragSerial) {
        const auto it = m_dropTargets.find(obj.serial);
        return it == m_dropTargets.end() ? std::string() : it->second;
    }
    for (auto lv = m_levels.rbegin(); lv != m_levels.rend(); ++lv) {
        if (!lv->second.timeline)
            continue;
        const std::optional<Point> p = unmap(lv->second.matrix, Point{m_pointerX, m_pointerY});
        if (!p)
            continue;
        if (DisplayObject *hit = topClipAt(lv->second.timeline->m_list, p->x, p->y, &obj, 0))
            return targetPath(*hit, true);
    }
    return {};
}

DisplayObject *Player::findSerial(uint64_t serial) const
{
    if (!serial)
        return nullptr;
    struct Search
    {
        static DisplayObject *in(DisplayList &list, uint64_t serial, int nesting)
        {
            if (nesting > PlayerLimits::MaxNesting)
                return nullptr;
            for (auto &[d, obj] : list) {
                if (obj.serial == serial)
                    return &obj;
                if (obj.timeline) {
                    if (DisplayObject *found = in(obj.timeline->m_list, serial, nesting + 1))
                        return found;
                }
            }
            return nullptr;
        }
    };
    return Search::in(const_cast<DisplayList &>(m_levels), serial, 0);
}

// ---- Masks -----------------------------------------------------------------------------------

void Player::setMask(DisplayObject &obj, DisplayObject *mask)
{
    // A clip layer takes no mask of a script's: the call leaves both as the timeline placed
    // them, and the would-be mask stays on show.
    if (obj.clipDepth > 0)
        return;
    if (DisplayObject *old = findSerial(obj.maskSerial))
        old->isMask = false;
    obj.maskSerial = 0;
    if (mask && mask != &obj) {
        // One mask to a clip and one clip to a mask, and a mask is not masked itself: the
        // links the new one breaks go (the traces of clips made masks of their own masks).
        const uint64_t masks[2] = {mask->serial, obj.serial};
        dropMaskLinks(m_levels, masks, 0);
        if (DisplayObject *old = findSerial(mask->maskSerial))
            old->isMask = false;
        mask->maskSerial = 0;
        obj.isMask = false;
        obj.maskSerial = mask->serial;
        mask->isMask = true;
        if (mask->timeline)
            markMaskParts(mask->timeline->m_list, 0);
    }
    ++m_changes;
}

void Player::markMaskParts(DisplayList &list, int nesting)
{
    if (nesting > PlayerLimits::MaxNesting)
        return;
    for (auto &[depth, o] : list) {
        o.maskPart = true;
        if (o.timeline)
            markMaskParts(o.timeline->m_list, nesting + 1);
    }
}

// Clips masked by either of `masks` lose their mask.
void Player::dropMaskLinks(DisplayList &list, const uint64_t (&masks)[2], int nesting)
{
    if (nesting > PlayerLimits::MaxNesting)
        return;
    for (auto &[depth, o] : list) {
        if (o.maskSerial && (o.maskSerial == masks[0] || o.maskSerial == masks[1]))
            o.maskSerial = 0;
        if (o.timeline)
            dropMaskLinks(o.timeline->m_list, masks, nesting + 1);
    }
}

const DisplayObject *Player::maskOf(const DisplayObject &obj) const
{
    return findSerial(obj.maskSerial);
}

// ---- Drawing ---------------------------------------------------------------------------------

Drawing &Player::drawingOf(DisplayObject &obj)
{
    if (!obj.drawing)
        obj.drawing = std::make_unique<Drawing>();
    return *obj.drawing;
}

// A new style table for what follows: the current fill and line, so that later drawing lies
// over earlier drawing as the calls were made.
static void restyle(Drawing &d, const std::optional<FillStyle> &fill, const std::optional<LineStyle> &line)
{
    StyleChangeRecord sc;
    sc.stateNewStyles = true;
    sc.stateMoveTo = true;
    sc.moveDeltaX = Twips{int32_t(d.penX)};
    sc.moveDeltaY = Twips{int32_t(d.penY)};
    sc.stateFillStyle0 = true;
    sc.stateFillStyle1 = true;
    sc.stateLineStyle = true;
    if (fill)
        sc.fillStyles.push_back(*fill);
    if (line)
        sc.lineStyles.push_back(*line);
    sc.fillStyle0 = 0;
    sc.fillStyle1 = fill ? 1 : 0;
    sc.lineStyle = line ? 1 : 0;
    d.shape.records.push_back(std::move(sc));
    d.fill = fill ? 1 : 0;
    d.line = line ? 1 : 0;
}

static std::optional<FillStyle> currentFill(const Drawing &d)
{
    for (auto it = d.shape.records.rbegin(); it != d.shape.records.rend(); ++it) {
        if (const auto *sc = std::get_if<StyleChangeRecord>(&*it); sc && sc->stateNewStyles)
            return sc->fillStyles.empty() ? std::nullopt : std::optional<FillStyle>(sc->fillStyles.front());
    }
    return std::nullopt;
}

// The style table being drawn with: the last record that brought new styles.
static StyleChangeRecord *currentTable(Drawing &d)
{
    for (auto it = d.shape.records.rbegin(); it != d.shape.records.rend(); ++it) {
        if (auto *sc = std::get_if<StyleChangeRecord>(&*it); sc && sc->stateNewStyles)
            return sc;
    }
    return nullptr;
}

static std::optional<LineStyle> currentLine(const Drawing &d)
{
    for (auto it = d.shape.records.rbegin(); it != d.shape.records.rend(); ++it) {
        if (const auto *sc = std::get_if<StyleChangeRecord>(&*it); sc && sc->stateNewStyles) {
            if (d.line == 0 || d.line > sc->lineStyles.size())
                return std::nullopt;
            return sc->lineStyles[d.line - 1];
        }
    }
    return std::nullopt;
}

void Player::drawingChanged(DisplayObject &obj, double x, double y)
{
    Drawing &d = *obj.drawing;
    double half = 0;
    if (d.line) {
        if (const std::optional<LineStyle> line = currentLine(d))
            half = line->width.value / 2.0;
    }
    const Rect add{Twips{int32_t(std::floor(x - half))}, Twips{int32_t(std::ceil(x + half))},
                   Twips{int32_t(std::floor(y - half))}, Twips{int32_t(std::ceil(y + half))}};
    if (!d.hasBounds) {
        d.bounds = add;
        d.hasBounds = true;
    } else {
        d.bounds.xMin = Twips{std::min(d.bounds.xMin.value, add.xMin.value)};
        d.bounds.xMax = Twips{std::max(d.bounds.xMax.value, add.xMax.value)};
        d.bounds.yMin = Twips{std::min(d.bounds.yMin.value, add.yMin.value)};
        d.bounds.yMax = Twips{std::max(d.bounds.yMax.value, add.yMax.value)};
    }
    d.generation = ++m_drawingGeneration;
    ++m_changes;
}

// An open fill ends where it began: a closing edge, drawn with the line as the others are.
void Player::closeFill(Drawing &d)
{
    if (!d.fill || (d.penX == d.fillStartX && d.penY == d.fillStartY))
        return;
    d.shape.records.push_back(
        StraightEdgeRecord{Twips{int32_t(d.fillStartX - d.penX)}, Twips{int32_t(d.fillStartY - d.penY)}});
    d.penX = d.fillStartX;
    d.penY = d.fillStartY;
}

std::vector<ShapeRecord> drawnRecords(const Drawing &d)
{
    std::vector<ShapeRecord> records = d.shape.records;
    if (d.fill && (d.penX != d.fillStartX || d.penY != d.fillStartY))
        records.push_back(
            StraightEdgeRecord{Twips{int32_t(d.fillStartX - d.penX)}, Twips{int32_t(d.fillStartY - d.penY)}});
    return records;
}

static bool drawingFull(Drawing &d)
{
    return ++d.commands > PlayerLimits::MaxDrawingCommands;
}

void Player::lineStyle(DisplayObject &obj, std::optional<double> widthTwips, Rgba color)
{
    Drawing &d = drawingOf(obj);
    if (drawingFull(d))
        return;
    std::optional<LineStyle> line;
    if (widthTwips && std::isfinite(*widthTwips)) {
        LineStyle ls;
        ls.width = Twips{int32_t(std::clamp(*widthTwips, 0.0, 255.0 * 20))};
        ls.color = color;
        line = ls;
    }
    // While a fill is being drawn the line joins its style table, so that the fill's edges stay
    // one shape (a new table would cut the fill in two, each part closed on its own).
    StyleChangeRecord *table = d.fill ? currentTable(d) : nullptr;
    if (table && table->lineStyles.size() < PlayerLimits::MaxDrawingLineStyles) {
        uint32_t index = 0;
        if (line) {
            table->lineStyles.push_back(*line);
            index = uint32_t(table->lineStyles.size());
        }
        StyleChangeRecord sc;
        sc.stateLineStyle = true;
        sc.lineStyle = index;
        d.shape.records.push_back(sc);
        d.line = index;
    } else {
        const std::optional<FillStyle> fill = d.fill ? currentFill(d) : std::nullopt;
        restyle(d, fill, line);
    }
    ++m_changes;
}

void Player::beginFill(DisplayObject &obj, std::optional<Rgba> color)
{
    Drawing &d = drawingOf(obj);
    if (drawingFull(d))
        return;
    closeFill(d);
    std::optional<FillStyle> fill;
    if (color) {
        FillStyle f;
        f.type = FillStyleType::Solid;
        f.color = *color;
        fill = f;
    }
    restyle(d, fill, d.line ? currentLine(d) : std::nullopt);
    d.fillStartX = d.penX;
    d.fillStartY = d.penY;
}

void Player::beginGradientFill(DisplayObject &obj, bool radial, const std::vector<GradRecord> &stops, const Matrix &m)
{
    Drawing &d = drawingOf(obj);
    if (drawingFull(d))
        return;
    closeFill(d);
    FillStyle f;
    f.type = radial ? FillStyleType::RadialGradient : FillStyleType::LinearGradient;
    f.gradientMatrix = m;
    f.gradient.records.assign(stops.begin(), stops.begin() + std::min<size_t>(stops.size(), 15));
    restyle(d, f, d.line ? currentLine(d) : std::nullopt);
    d.fillStartX = d.penX;
    d.fillStartY = d.penY;
}

void Player::moveTo(DisplayObject &obj, double x, double y)
{
    Drawing &d = drawingOf(obj);
    if (drawingFull(d) || !std::isfinite(x) || !std::isfinite(y))
        return;
    closeFill(d);
    // Held within the range lineTo and curveTo keep, so that every edge's delta fits.
    d.penX = std::trunc(std::clamp(x, -1e8, 1e8));
    d.penY = std::trunc(std::clamp(y, -1e8, 1e8));
    d.fillStartX = d.penX;
    d.fillStartY = d.penY;
    StyleChangeRecord sc;
    sc.stateMoveTo = true;
    sc.moveDeltaX = Twips{int32_t(d.penX)};
    sc.moveDeltaY = Twips{int32_t(d.penY)};
    d.shape.records.push_back(sc);
}

void Player::lineTo(DisplayObject &obj, double x, double y)
{
    Drawing &d = drawingOf(obj);
    if (drawingFull(d) || !std::isfinite(x) || !std::isfinite(y))
        return;
    x = std::trunc(std::clamp(x, -1e8, 1e8));
    y = std::trunc(std::clamp(y, -1e8, 1e8));
    if (d.shape.records.empty())
        restyle(d, std::nullopt, std::nullopt);
    drawingChanged(obj, d.penX, d.penY);
    d.shape.records.push_back(StraightEdgeRecord{Twips{int32_t(x - d.penX)}, Twips{int32_t(y - d.penY)}});
    d.penX = x;
    d.penY = y;
    drawingChanged(obj, x, y);
}

void Player::curveTo(DisplayObject &obj, double cx, double cy, double x, double y)
{
    Drawing &d = drawingOf(obj);
    if (drawingFull(d) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(cx) || !std::isfinite(cy))
        return;
    cx = std::trunc(std::clamp(cx, -1e8, 1e8));
    cy = std::trunc(std::clamp(cy, -1e8, 1e8));
    x = std::trunc(std::clamp(x, -1e8, 1e8));
    y = std::trunc(std::clamp(y, -1e8, 1e8));
    if (d.shape.records.empty())
        restyle(d, std::nullopt, std::nullopt);
    drawingChanged(obj, d.penX, d.penY);
    CurvedEdgeRecord c;
    c.controlDeltaX = Twips{int32_t(cx - d.penX)};
    c.controlDeltaY = Twips{int32_t(cy - d.penY)};
    c.anchorDeltaX = Twips{int32_t(x - cx)};
    c.anchorDeltaY = Twips{int32_t(y - cy)};
    d.shape.records.push_back(c);
    d.penX = x;
    d.penY = y;
    drawingChanged(obj, cx, cy);
    drawingChanged(obj, x, y);
}

void Player::endFill(DisplayObject &obj)
{
    Drawing &d = drawingOf(obj);
    if (drawingFull(d))
        return;
    closeFill(d);
    restyle(d, std::nullopt, d.line ? currentLine(d) : std::nullopt);
    d.generation = ++m_drawingGeneration;
    ++m_changes;
}

void Player::clearDrawing(DisplayObject &obj)
{
    if (!obj.drawing)
        return;
    obj.drawing.reset();
    ++m_changes;
}

} // namespace swf
