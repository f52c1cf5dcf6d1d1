/*
 * Turns a JSON description into a SWF movie: loadDescription merges a description with its
 * includes, and Builder::run lays the scenes end to end and assembles the tags. Items become
 * Tracks in tracksOf, which asks symbol for the character each shown item places; building one
 * appends its definition to m_definitions after the definitions it uses. timelineTags then samples
 * the tracks frame by frame and emits the differences between neighbouring frames. The font
 * definitions are made last and put in front, once the texts have been laid out. Most failures go
 * through fail(), which keeps the first message.
 */
#include "moviebuilder.h"

#include "format/writer.h"

#include "narration.h"
#include "shapeencoder.h"
#include "textlayout.h"
#include "vectorart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>


#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>

namespace moviegen {
namespace {

// The main description is depth 0 and the test is "greater than", so a chain of nine files still
// loads. A description that includes itself ends in this error instead of endless recursion.
constexpr int maxIncludeDepth = 8;
// Starting depths of the three kinds of item list. A greater depth draws in front, so "under" lies
// behind the scenes and "over" before them. An item takes the start plus its index: the under list
// has depths 1 to 199 before it meets the scenes' range, a scene has 200 to 599.
constexpr int underDepth = 1, sceneDepth = 200, overDepth = 600;

// ---------------------------------------------------------------------------------------------
// Loading descriptions

QString readText(const QString &path, QStringList &inputs, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    // Recorded once the file has opened, and as an absolute path, because main writes this list
    // into the dependency file, which may be read from another directory.
    inputs.append(QFileInfo(path).absoluteFilePath());
    return QString::fromUtf8(file.readAll());
}

// Paths inside a description are relative to the file that holds them; make them absolute so
// included parts can be used from anywhere.
QJsonValue absolutised(const QJsonValue &value, const QDir &base)
{
    // Arrays and objects are rebuilt element by element, so a path is found however deeply it is
    // nested, for example in a sprite's items. Other values are returned as they are.
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(absolutised(v, base));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject in = value.toObject();
    for (auto it = in.begin(); it != in.end(); ++it) {
        // A value counts as a path by its key alone. "include" entries are not touched here;
        // loadDescription resolves them itself. A path that is already absolute keeps its place
        // and is just tidied by cleanPath.
        if ((it.key() == QLatin1String("svgfile") || it.key() == QLatin1String("file")) && it->isString())
            out.insert(it.key(), QDir::cleanPath(base.absoluteFilePath(it->toString())));
        else
            out.insert(it.key(), absolutised(*it, base));
    }
    return out;
}

// Merges one level deep, with "over" winning: {a: 1, b: 2} under {b: 3} gives {a: 1, b: 3}. A
// nested object is replaced whole, not merged. "under" is taken by value, so the caller's object
// stays unchanged.
QJsonObject mergedObject(QJsonObject under, const QJsonObject &over)
{
    for (auto it = over.begin(); it != over.end(); ++it)
        under.insert(it.key(), *it);
    return under;
}

// Order matters here: an item's index becomes its depth, so the items of b end up in front of
// those of a.
QJsonArray concatenated(QJsonArray a, const QJsonArray &b)
{
    for (const QJsonValue &v : b)
        a.append(v);
    return a;
}

// Loads the includes first, in their listed order, then lays the file's own keys over them, so the
// including file has the last word. The recursion merges an include's own includes before the part
// is used. An empty object with error set means failure.
QJsonObject loadDescription(const QString &path, QStringList &inputs, QString &error, int depth = 0)
{
    if (depth > maxIncludeDepth) {
        error = QStringLiteral("includes nested too deeply at %1").arg(path);
        return {};
    }
    const QString text = readText(path, inputs, error);
    if (!error.isEmpty())
        return {};
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // False for text that does not parse and also for valid JSON whose top level is an array.
    if (!doc.isObject()) {
        error = QStringLiteral("%1: %2 at offset %3").arg(path, parseError.errorString()).arg(parseError.offset);
        return {};
    }
    const QDir base = QFileInfo(path).absoluteDir();
    // Has to happen before merging: afterwards nothing tells which file a relative path came from,
    // and so which directory it belongs to.
    QJsonObject own = absolutised(doc.object(), base).toObject();
    QJsonObject result;
    // Without an "include" key, toArray() gives an empty array and the loop does nothing.
    for (const QJsonValue &inc : own.value(QLatin1String("include")).toArray()) {
        const QJsonObject part = loadDescription(base.absoluteFilePath(inc.toString()), inputs, error, depth + 1);
        if (!error.isEmpty())
            return {};
        for (const char *key : {"fonts", "styles", "symbols"}) {
            const QString k = QLatin1String(key);
            // Named entries merge by name, so a later include replaces a symbol of the same name
            // from an earlier one and leaves the others in place.
            result.insert(k, mergedObject(result.value(k).toObject(), part.value(k).toObject()));
        }
        QJsonObject layers = result.value(QLatin1String("layers")).toObject();
        const QJsonObject partLayers = part.value(QLatin1String("layers")).toObject();
        for (const char *key : {"under", "over"}) {
            const QString k = QLatin1String(key);
            // Layers add up rather than replace: two includes with two "under" items each give
            // four, those of the second include in front.
            layers.insert(k, concatenated(layers.value(k).toArray(), partLayers.value(k).toArray()));
        }
        result.insert(QLatin1String("layers"), layers);
        for (auto it = part.begin(); it != part.end(); ++it) {
            // Any other key, such as "scenes" or "fps", is taken whole from the last include that
            // has it; scene lists of several includes are not joined.
            if (!QStringList{"fonts", "styles", "symbols", "layers", "include"}.contains(it.key()))
                result.insert(it.key(), *it);
        }
    }
    // Applied after the includes so that these values win. The same three rules hold: named
    // entries merge, layers append, the rest is replaced.
    for (auto it = own.begin(); it != own.end(); ++it) {
        const QString &k = it.key();
        if (k == QLatin1String("fonts") || k == QLatin1String("styles") || k == QLatin1String("symbols")) {
            result.insert(k, mergedObject(result.value(k).toObject(), it->toObject()));
        } else if (k == QLatin1String("layers")) {
            QJsonObject layers = result.value(k).toObject();
            const QJsonObject ownLayers = it->toObject();
            for (const char *key : {"under", "over"}) {
                const QString lk = QLatin1String(key);
                layers.insert(lk, concatenated(layers.value(lk).toArray(), ownLayers.value(lk).toArray()));
            }
            result.insert(k, layers);
        } else if (k != QLatin1String("include")) {
            // "include" itself is not copied, so a merged result holds no file list that a caller
            // could load again.
            result.insert(k, *it);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Small conversions

std::optional<Colour> colourOf(const QJsonValue &value)
{
    // A value that is not a string gives an empty string here, which the length test turns away.
    // Accepted are "#RRGGBB" and "#RRGGBBAA".
    const QString s = value.toString();
    if (s.size() != 7 && s.size() != 9)
        return std::nullopt;
    if (!s.startsWith(QLatin1Char('#')))
        return std::nullopt;
    bool ok = false;
    const uint v = s.mid(1, 6).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // The casts keep the low eight bits of each shift. "#1E90FF80" reads as 0x1E90FF, giving red
    // 30, green 144 and blue 255; the last two digits, 0x80, then replace the full opacity with
    // 128.
    Colour c{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255};
    if (s.size() == 9) {
        c.a = std::uint8_t(s.mid(7, 2).toUInt(&ok, 16));
        if (!ok)
            return std::nullopt;
    }
    return c;
}

swf::Rgba rgbaOf(Colour c) { return {c.r, c.g, c.b, c.a}; }

// 16.16 fixed point, rounded to the nearest step: 1.5 becomes 98304 and -0.5 becomes -32768. The
// factor must stay below 32768 in size to fit the 32-bit result.
std::int32_t fixed16(double v) { return std::int32_t(std::lround(v * 65536.0)); }

// The four factors are converted to fixed point, but tx and ty must already be in twips and are
// just rounded. With this mapping a point goes to x' = a*x + c*y + tx and y' = b*x + d*y + ty, the
// convention that Track::stateAt relies on when it joins transforms.
swf::Matrix matrixOf(const Affine &m)
{
    swf::Matrix out;
    out.scaleX = fixed16(m.a);
    out.rotateSkew0 = fixed16(m.b);
    out.rotateSkew1 = fixed16(m.c);
    out.scaleY = fixed16(m.d);
    out.translateX = swf::Twips{std::int32_t(std::lround(m.tx))};
    out.translateY = swf::Twips{std::int32_t(std::lround(m.ty))};
    return out;
}

// Callers should build the QRect from two corner points, as right() and bottom() then return the
// second corner exactly: (0, 0) to (11000, 8000) gives 11000 and 8000. A QRect made from a width
// of 11000 has right() at 10999, one twip short.
swf::Rect rectOf(const QRect &r)
{
    return {swf::Twips{r.left()}, swf::Twips{r.right()}, swf::Twips{r.top()}, swf::Twips{r.bottom()}};
}

swf::FillStyle fillStyleOf(const Fill &fill)
{
    swf::FillStyle out;
    switch (fill.kind) {
    case Fill::Kind::Solid:
        out.type = swf::FillStyleType::Solid;
        out.color = rgbaOf(fill.colour);
        break;
    case Fill::Kind::Linear:
    case Fill::Kind::Radial:
        // Linear and radial gradients share the matrix and the stops and differ in the type alone.
        // The stops are copied in the order given.
        out.type = fill.kind == Fill::Kind::Linear ? swf::FillStyleType::LinearGradient : swf::FillStyleType::RadialGradient;
        out.gradientMatrix = matrixOf(fill.matrix);
        for (const GradientStop &stop : fill.stops)
            out.gradient.records.push_back({stop.ratio, rgbaOf(stop.colour)});
        break;
    case Fill::Kind::ClippedBitmap:
        out.type = swf::FillStyleType::ClippedBitmap;
        out.bitmapId = fill.bitmapId;
        out.bitmapMatrix = matrixOf(fill.matrix);
        break;
    }
    return out;
}

std::vector<swf::ShapeRecord> recordsOf(const QList<ShapeRecord> &records, const QList<ShapeLayer> &layers)
{
    std::vector<swf::ShapeRecord> out;
    // Index of the layer whose styles are in force. Layer 0 belongs in the shape's own style
    // arrays, which the caller fills, so the first new-styles record takes layer 1. The list
    // therefore needs one entry more than there are such records.
    qsizetype layer = 0;
    for (const ShapeRecord &record : records) {
        if (const auto *change = std::get_if<StyleChange>(&record)) {
            swf::StyleChangeRecord r;
            // The flag and its values are copied side by side: the flag says whether the record
            // carries the move, fill or line at all, so that "no change" stays distinct from
            // "change to style 0", which in SWF means no style.
            r.stateMoveTo = change->hasMove;
            r.moveDeltaX = swf::Twips{change->moveX};
            r.moveDeltaY = swf::Twips{change->moveY};
            r.stateFillStyle0 = change->hasFill0;
            r.fillStyle0 = std::uint32_t(change->fill0);
            r.stateFillStyle1 = change->hasFill1;
            r.fillStyle1 = std::uint32_t(change->fill1);
            r.stateLineStyle = change->hasLine;
            r.lineStyle = std::uint32_t(change->line);
            // From here on style numbers count within the new arrays, so the counter has to
            // advance at this record and in step with the encoder's layers.
            if (change->newStyles) {
                ++layer;
                r.stateNewStyles = true;
                for (const Fill &fill : layers[layer].fills)
                    r.fillStyles.push_back(fillStyleOf(fill));
                for (const Line &line : layers[layer].lines)
                    r.lineStyles.push_back({swf::Twips{line.width}, rgbaOf(line.colour)});
            }
            out.emplace_back(r);
        } else if (const auto *edge = std::get_if<StraightEdge>(&record)) {
            // Edges hold offsets from the current pen position, not coordinates, so the order of
            // the records must be kept.
            out.emplace_back(swf::StraightEdgeRecord{swf::Twips{edge->dx}, swf::Twips{edge->dy}});
        } else if (const auto *curve = std::get_if<CurvedEdge>(&record)) {
            out.emplace_back(swf::CurvedEdgeRecord{swf::Twips{curve->controlDx}, swf::Twips{curve->controlDy},
                                                    swf::Twips{curve->anchorDx}, swf::Twips{curve->anchorDy}});
        }
    }
    return out;
}

// A string as the movie's version stores it: UTF-8 from 6 on, Latin-1 before.
QByteArray movieString(const QString &s, int version)
{
    // "é" is stored as the two bytes C3 A9 for version 6 and as the single byte E9 before.
    // Characters outside Latin-1 cannot be kept in a movie below version 6.
    return version >= 6 ? s.toUtf8() : s.toLatin1();
}

// Action codes below 0x80 stand alone, and a payload passed with one is ignored. From 0x80 on a
// 16-bit length follows, low byte first: 300 bytes are written as 2C 01. A payload must therefore
// stay within 65535 bytes.
void appendAction(swf::Bytes &out, std::uint8_t code, const QByteArray &payload = {})
{
    out.push_back(code);
    if (code < 0x80)
        return;
    out.push_back(std::uint8_t(payload.size() & 0xFF));
    out.push_back(std::uint8_t(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
}

void appendPushString(swf::Bytes &out, const QByteArray &s)
{
    // The payload is a type byte of 0 for "string", the text and a closing zero, so pushing "x"
    // gives 96 03 00 00 78 00. The zeros are built with a count because the literal "\0" would
    // convert to an empty array.
    appendAction(out, 0x96, QByteArray(1, '\0') + s + QByteArray(1, '\0'));
}

// Writes five bytes in total: the code, the length 02 00 and the offset, low byte first.
// checkBytes depends on this size, both for its skip counts and for finding the offset bytes to
// patch. The player counts the offset from the end of the branch.
void appendBranch(swf::Bytes &out, std::uint8_t code, int offset)
{
    QByteArray payload(2, '\0');
    payload[0] = char(offset & 0xFF);
    payload[1] = char((offset >> 8) & 0xFF);
    appendAction(out, code, payload);
}

// "check:VAR=A|B&VAR2=C>RIGHT/WRONG": goes to and plays the scene labelled RIGHT when every
// variable (a field's, as typed) equals one of its answers, to WRONG otherwise. The answers
// are compared as strings, so list each way of writing one ("50|50,0|50 N").
swf::Bytes checkBytes(const QString &wanted, int version, QString &error)
{
    // The last ">" splits conditions from labels, so an answer may contain ">" itself while a
    // label may not.
    const qsizetype arrow = wanted.lastIndexOf(QLatin1Char('>'));
    const QStringList labels = arrow < 0 ? QStringList() : wanted.mid(arrow + 1).split(QLatin1Char('/'));
    if (arrow < 0 || labels.size() != 2 || labels[0].isEmpty() || labels[1].isEmpty()) {
        error = QStringLiteral("check \"%1\": needs \">RIGHT/WRONG\" labels").arg(wanted);
        return {};
    }
    // Makes the code of one outcome: go to the label, then play. The label "ok" takes seven bytes:
    // one for the code, two for the length, three for the text with its zero and one for the play
    // action.
    auto gotoAndPlay = [&](const QString &label) {
        swf::Bytes b;
        appendAction(b, 0x8C, movieString(label, version) + QByteArray(1, '\0'));
        appendAction(b, 0x06);
        return b;
    };
    // Both outcomes are built before anything is laid out, because the jump that ends the right
    // one needs the size of the wrong one.
    const swf::Bytes right = gotoAndPlay(labels[0]);
    const swf::Bytes wrong = gotoAndPlay(labels[1]);
    // Each variable: a test per answer that jumps past the "wrong" branch when it matches.
    std::vector<swf::Bytes> blocks;
    // The clauses are joined by "and", the answers within a clause by "or". A missing condition
    // leaves one empty clause, which the "=" test below rejects.
    for (const QString &clause : wanted.left(arrow).split(QLatin1Char('&'))) {
        const qsizetype eq = clause.indexOf(QLatin1Char('='));
        // Catches a clause without "=" and also one with nothing before it, as a test needs a
        // variable name.
        if (eq <= 0) {
            error = QStringLiteral("check \"%1\": each clause is VAR=ANSWER|ANSWER").arg(wanted);
            return {};
        }
        const QByteArray var = movieString(clause.left(eq), version);
        const QStringList answers = clause.mid(eq + 1).split(QLatin1Char('|'));
        // Tests, then a jump to "wrong"; a match jumps past that jump.
        std::vector<swf::Bytes> tests;
        for (const QString &answer : answers) {
            swf::Bytes t;
            // On the player's stack the name is replaced by the variable's value, the answer goes
            // on top, and the comparison leaves one truth value for the If to take.
            appendPushString(t, var);
            appendAction(t, 0x1C); // GetVariable
            appendPushString(t, movieString(answer, version));
            appendAction(t, version >= 5 ? 0x49 : 0x13); // Equals2 (StringEquals in Flash 4)
            tests.push_back(std::move(t));
        }
        swf::Bytes block;
        for (size_t i = 0; i < tests.size(); ++i) {
            block.insert(block.end(), tests[i].begin(), tests[i].end());
            // From the end of this If: the later tests with their Ifs, then the Jump to wrong.
            int skip = 5; // the Jump
            // For "a=50|0" the two tests are 15 and 14 bytes long. The first If skips 14 + 5 for
            // the second test and its If, plus 5 for the Jump, so 24; the second skips just the
            // Jump, so 5. Both land at the start of whatever follows the block.
            for (size_t j = i + 1; j < tests.size(); ++j)
                skip += int(tests[j].size()) + 5;
            appendBranch(block, 0x9D, skip);
        }
        blocks.push_back(std::move(block));
    }
    // Layout: block1 Jump(wrong) block2 Jump(wrong) ... right Jump(end) wrong.
    swf::Bytes out;
    // Where each Jump to "wrong" begins. Its distance depends on the blocks that come after it, so
    // it is written as 0 and filled in once the position of "wrong" is known.
    std::vector<size_t> jumpAt;
    for (const swf::Bytes &b : blocks) {
        out.insert(out.end(), b.begin(), b.end());
        jumpAt.push_back(out.size());
        appendBranch(out, 0x99, 0); // to wrong, patched below
    }
    out.insert(out.end(), right.begin(), right.end());
    // Ends the right outcome by stepping over the wrong one; without it the player would run into
    // the second goto as well.
    appendBranch(out, 0x99, int(wrong.size()));
    const size_t wrongAt = out.size();
    out.insert(out.end(), wrong.begin(), wrong.end());
    for (size_t at : jumpAt) {
        // Counted from the end of the five-byte Jump. With one clause and the labels "ok" and
        // "no", seven bytes of "right" and its five-byte Jump lie between, so the offset is 12.
        const int offset = int(wrongAt - (at + 5));
        // The offset starts three bytes into the branch, after the code and the two length bytes.
        out[at + 3] = std::uint8_t(offset & 0xFF);
        out[at + 4] = std::uint8_t((offset >> 8) & 0xFF);
    }
    return out;
}

// Encodes the actions one after another and closes the list. Scene words such as "next" are
// unknown here and give an error, so they must have been resolved to labels before, as run's
// resolver does.
swf::Bytes actionBytes(const QStringList &actions, int version, QString &error)
{
    swf::Bytes out;
    for (const QString &action : actions) {
        if (action == QLatin1String("play")) {
            out.push_back(0x06);
        } else if (action == QLatin1String("stop")) {
            out.push_back(0x07);
        } else if (action == QLatin1String("nextFrame")) {
            out.push_back(0x04);
        } else if (action == QLatin1String("prevFrame")) {
            out.push_back(0x05);
        } else if (action.startsWith(QLatin1String("gotoLabel:"))) {
            const QByteArray label = action.mid(10).toLatin1();
            // The length counts the closing zero that is pushed after the text.
            const int length = int(label.size()) + 1;
            out.push_back(0x8C);
            out.push_back(std::uint8_t(length & 0xFF));
            out.push_back(std::uint8_t(length >> 8));
            out.insert(out.end(), label.begin(), label.end());
            out.push_back(0);
        } else if (action.startsWith(QLatin1String("gotoFrame:"))) {
            const int frame = action.mid(10).toInt();
            // The frame goes in as 16 bits, low byte first: 300 becomes 2C 01. SWF counts these
            // frames from 0, so that is the movie's 301st frame. Text that is not a number reads
            // as 0.
            out.insert(out.end(), {0x81, 0x02, 0x00, std::uint8_t(frame & 0xFF), std::uint8_t(frame >> 8)});
        } else if (action.startsWith(QLatin1String("check:"))) {
            const swf::Bytes check = checkBytes(action.mid(6), version, error);
            if (!error.isEmpty())
                return {};
            // The check carries no end marker of its own. Both of its outcomes meet at its last
            // byte, so further actions in the list are still reached.
            out.insert(out.end(), check.begin(), check.end());
        } else {
            error = QStringLiteral("unknown action \"%1\"").arg(action);
            return {};
        }
    }
    // The end marker closes the whole list, which is why it is written once and after the last
    // action.
    out.push_back(0x00);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Placements over time

enum class Ease { Linear, In, Out, InOut };

// One point in a track's motion. It holds just the properties that its description names, so a key
// that sets "rot" does not interrupt a movement of "x" that runs across it.
struct Key
{
    double frame = 0;
    QHash<QString, double> values;
    // Shapes the stretch that arrives at this key, not the one that leaves it.
    Ease ease = Ease::InOut;
};

// A sine wave added on top of one property after the keys have been applied.
struct Osc
{
    QString prop;
    double amp = 0, period = 12, phase = 0; // period in frames, phase in turns
};

// What one depth shows in one frame. Matrix and colour are held in the file's own rounded units,
// so a movement too small to change the stored numbers compares equal and costs no tag.
struct PlacedState
{
    std::uint16_t character = 0;
    swf::Matrix matrix;
    swf::CxForm cxform;
    bool operator==(const PlacedState &) const = default;
};

// One placed item: when it shows, at which depth, and how its properties change with time. It
// stores no frames; a state is computed from the frame number whenever it is asked for.
struct Track
{
    int depth = 0;
    int first = 0, end = 0; // [first, end) in the timeline's frames
    std::uint16_t character = 0;
    // Values at rest, used until a key takes over: positions in pixels, rotation in degrees, scale
    // and alpha as factors with 1 for unchanged.
    QHash<QString, double> base; // x, y, rot, sx, sy, alpha
    QList<Key> keys;             // frames relative to first, sorted
    QList<Osc> oscs;
    double fadeIn = 0, fadeOut = 0; // frames

    // Works out one property at a frame counted from the track's start. Keys already passed set
    // the value, the next key that names the property pulls it on, and after the last key the
    // value holds. The keys must be sorted, as the search stops at the first one still ahead.
    double value(const QString &prop, double local) const
    {
        // A property that has no base value starts at 0.
        double v = base.value(prop);
        double prevFrame = 0;
        double prevValue = v;
        for (const Key &key : keys) {
            const auto it = key.values.constFind(prop);
            if (it == key.values.constEnd())
                continue;
            if (local >= key.frame) {
                prevFrame = key.frame;
                prevValue = *it;
                v = *it;
                continue;
            }
            // Progress from the previous key, or from frame 0 and the base value if there was
            // none, to this one. With base x 10 and a key of 34 at frame 12, frame 3 gives t =
            // 0.25: linear easing yields 16, while InOut turns t into 0.15625 and yields 13.75.
            double t = (local - prevFrame) / std::max(1e-9, key.frame - prevFrame);
            switch (key.ease) {
            case Ease::Linear: break;
            case Ease::In: t = t * t; break;
            case Ease::Out: t = 1 - (1 - t) * (1 - t); break;
            case Ease::InOut: t = t * t * (3 - 2 * t); break;
            }
            v = prevValue + (*it - prevValue) * t;
            break;
        }
        for (const Osc &osc : oscs) {
            // With amp 4, period 12 and phase 0 the wave adds 4 at frame 3 and takes 4 away at
            // frame 9. A phase of 0.25 starts it at its peak. Several waves on one property add
            // up.
            if (osc.prop == prop)
                v += osc.amp * std::sin(2 * std::numbers::pi * (local / osc.period + osc.phase));
        }
        return v;
    }

    // Being an index into the track list, it holds as long as tracks are appended and not removed
    // or reordered.
    int parent = -1; // index of the track this one moves with, or -1

    // The track's own transform at a frame, without its parent's.
    Affine localAffine(int frame) const
    {
        const double local = frame - first;
        const double x = value(QStringLiteral("x"), local);
        const double y = value(QStringLiteral("y"), local);
        const double rot = value(QStringLiteral("rot"), local) * std::numbers::pi / 180;
        const double sx = value(QStringLiteral("sx"), local);
        const double sy = value(QStringLiteral("sy"), local);
        // Scale first, then rotation, then the move, with pixels turned into twips by 20. With rot
        // 90, sx 2 and sy 1 the factors are a = 0, b = 2, c = -1, d = 0, so the point (1, 0) lands
        // on (0, 2): a positive angle turns clockwise on screen, where y grows downwards.
        return {sx * std::cos(rot), sx * std::sin(rot), -sy * std::sin(rot), sy * std::cos(rot), x * 20, y * 20};
    }

    PlacedState stateAt(int frame, const QList<Track> &all) const
    {
        Affine m = localAffine(frame);
        // Walks from the track up through its ancestors, applying each one's transform outside the
        // result so far. The guard ends the walk after 16 ancestors.
        for (int p = parent, guard = 0; p >= 0 && guard < 16; p = all[p].parent, ++guard) {
            // The parent is sampled at the same movie frame but measures it from its own start.
            // Whether the parent is showing then is not asked, so a child goes on following one
            // that has already ended.
            const Affine q = all[p].localAffine(frame);
            // Child first, then parent. A child at x 10 (200 twips) under a parent at x 100 (2000
            // twips) with scale 2 lands at 2 * 200 + 2000 = 2400 twips, or 120 pixels.
            m = {q.a * m.a + q.c * m.b, q.b * m.a + q.d * m.b, q.a * m.c + q.c * m.d, q.b * m.c + q.d * m.d,
                 q.a * m.tx + q.c * m.ty + q.tx, q.b * m.tx + q.d * m.ty + q.ty};
        }
        // Character and alpha come from the track alone and just the matrix is replaced, so a
        // parent passes on its movement but not its fading.
        PlacedState s = stateAt(frame);
        s.matrix = matrixOf(m);
        return s;
    }

    PlacedState stateAt(int frame) const
    {
        const double local = frame - first;
        const double x = value(QStringLiteral("x"), local);
        const double y = value(QStringLiteral("y"), local);
        const double rot = value(QStringLiteral("rot"), local) * std::numbers::pi / 180;
        const double sx = value(QStringLiteral("sx"), local);
        const double sy = value(QStringLiteral("sy"), local);
        double alpha = value(QStringLiteral("alpha"), local);
        // The added 1 makes the first frame faintly visible instead of blank: a fade-in of 4
        // frames gives 0.25, 0.5, 0.75 and 1.
        if (fadeIn > 0)
            alpha *= std::clamp((local + 1) / fadeIn, 0.0, 1.0);
        // Mirrors the fade-in, as "end" is one past the last frame: a fade-out of 4 frames gives
        // 1, 0.75, 0.5 and 0.25. In a short track both fades can act at once, and their factors
        // multiply.
        if (fadeOut > 0)
            alpha *= std::clamp((end - frame) / fadeOut, 0.0, 1.0);
        PlacedState s;
        s.character = character;
        s.matrix = matrixOf({sx * std::cos(rot), sx * std::sin(rot), -sy * std::sin(rot), sy * std::cos(rot), x * 20, y * 20});
        // 256 stands for full opacity, so 0.5 becomes 128. The clamp holds keys or waves that
        // swing beyond 0 to 1 within that range.
        s.cxform.alphaMult = std::int16_t(std::clamp(int(std::lround(alpha * 256)), 0, 256));
        return s;
    }
};

// What belongs to frames rather than to items. Frames count from 0; a sprite passes an empty set
// of marks.
struct TimelineMarks
{
    QMap<int, QString> labels;
    QSet<int> stops;
    std::optional<swf::SoundStreamHead> streamHead; // in the first frame
    QMap<int, swf::SoundStreamBlock> streamBlocks;  // by frame
};

// The player keeps its display list from frame to frame, so this writes differences: for each
// frame the marks, then removals, then placements, then ShowFrame. Playing the tags in order
// rebuilds the tracks' states.
std::vector<swf::Tag> timelineTags(const QList<Track> &tracks, int frameCount, const TimelineMarks &marks)
{
    std::vector<swf::Tag> tags;
    // What the player has on its display list after the previous frame, by depth. It starts empty,
    // so frame 0 places everything it shows.
    QMap<int, PlacedState> shown;
    for (int frame = 0; frame < frameCount; ++frame) {
        if (marks.labels.contains(frame))
            tags.push_back(swf::makeTag(swf::FrameLabel{marks.labels.value(frame).toStdString(), false}));
        // Written before the sound block of the same frame, because the head tells the player how
        // to read the blocks.
        if (frame == 0 && marks.streamHead)
            tags.push_back(swf::makeTag(*marks.streamHead));
        if (const auto block = marks.streamBlocks.constFind(frame); block != marks.streamBlocks.constEnd())
            tags.push_back(swf::makeTag(*block));
        // Keyed by depth, so one depth shows one thing at a time; of two tracks that want the same
        // depth in the same frame, the later in the list wins. Scenes can all start at the same
        // depth because their frame ranges do not overlap.
        QMap<int, PlacedState> wanted;
        for (const Track &track : tracks) {
            if (frame >= track.first && frame < track.end)
                wanted.insert(track.depth, track.stateAt(frame, tracks));
        }
        for (auto it = shown.begin(); it != shown.end(); ++it) {
            const auto w = wanted.constFind(it.key());
            // A depth is cleared when nothing follows there and also when another character takes
            // it over. That must come before the placements, since the new character is placed
            // below as into an empty depth.
            if (w == wanted.constEnd() || w->character != it->character)
                tags.push_back(swf::makeTag(swf::RemoveObject2{std::uint16_t(it.key())}));
        }
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            const auto s = shown.constFind(it.key());
            swf::PlaceObject2 place;
            place.depth = std::uint16_t(it.key());
            // A new occupant needs its character and its matrix in full. The colour transform is
            // left out when it changes nothing.
            if (s == shown.constEnd() || s->character != it->character) {
                place.characterId = it->character;
                place.matrix = it->matrix;
                if (!it->cxform.isIdentity())
                    place.colorTransform = it->cxform;
            } else {
                // Nothing changed, so the player's copy still holds and no tag is needed.
                if (s->matrix == it->matrix && s->cxform == it->cxform)
                    continue;
                // Changes the character that is already there instead of placing it again, so a
                // sprite keeps playing. Just the parts that differ are sent. They are compared
                // with the last frame and not with "no change", so a fade that reaches full
                // opacity still sends that final value.
                place.move = true;
                if (!(s->matrix == it->matrix))
                    place.matrix = it->matrix;
                if (!(s->cxform == it->cxform))
                    place.colorTransform = it->cxform;
            }
            tags.push_back(swf::makeTag(place));
        }
        shown = wanted;
        if (marks.stops.contains(frame)) {
            QString error;
            // "stop" is known to actionBytes and encodes alike for any version, so the error text
            // needs no look and the 5 has no effect.
            tags.push_back(swf::makeTag(swf::DoAction{actionBytes({QStringLiteral("stop")}, 5, error)}));
        }
        // Written for frames without changes too, as this tag is what makes a frame: the number of
        // them must match the frame count in the header.
        tags.push_back(swf::makeTag(swf::ShowFrame{}));
    }
    return tags;
}

// ---------------------------------------------------------------------------------------------
// Pictures

// The picture as the format library's bitmap: premultiplied ARGB, here always opaque.
swf::Bitmap bitmapOf(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    swf::Bitmap bitmap;
    bitmap.width = std::uint32_t(argb.width());
    bitmap.height = std::uint32_t(argb.height());
    bitmap.pixels.reserve(std::size_t(argb.width()) * std::size_t(argb.height()));
    for (int y = 0; y < argb.height(); ++y) {
        // Goes through constScanLine for each row instead of treating the image as one block, so
        // it does not depend on how rows are spaced in memory. A QRgb holds one pixel as
        // 0xAARRGGBB.
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        bitmap.pixels.insert(bitmap.pixels.end(), line, line + argb.width());
    }
    return bitmap;
}

// ---------------------------------------------------------------------------------------------
// The builder

class Builder
{
public:
    MovieResult run(const QString &descriptionFile);

private:
    // Keeps the first message, which is the cause; later ones are often just its consequences. It
    // returns false so that a function returning bool can fail in one statement.
    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }
    double frames(const QJsonValue &v, double fallback) const;
    // One counter serves fonts, shapes, bitmaps, sounds, sprites and buttons, since SWF characters
    // share one set of ids. It starts at 1.
    std::uint16_t nextId() { return m_nextId++; }

    std::optional<std::uint16_t> symbol(const QJsonValue &ref, const QString &context, const QStringList &actions = {});
    std::optional<std::uint16_t> buildSymbol(const QJsonObject &def, const QString &context, const QStringList &actions);
    std::optional<Drawing> drawingOf(const QJsonObject &def, const QString &context);
    std::optional<std::uint16_t> shapeOf(const Drawing &drawing, const QString &context);
    std::optional<std::uint16_t> textOf(const QJsonObject &def, const QString &context);
    std::optional<std::uint16_t> fieldOf(const QJsonObject &def, const QString &context);
    std::uint16_t deviceFont(const QString &name);
    std::optional<std::uint16_t> imageOf(const QJsonObject &def, const QString &context);
    std::optional<std::uint16_t> spriteOf(const QJsonObject &def, const QString &context);
    std::optional<std::uint16_t> buttonOf(const QJsonObject &def, const QString &context, const QStringList &actions);
    // Adds a track per item; items for which skip() is true keep their depth but are left out.
    // ids maps item ids to track indexes so later items can move with earlier ones.
    bool tracksOf(const QJsonArray &items, int depthBase, int rangeFirst, int rangeEnd, QList<Track> &tracks,
                  QHash<QString, int> &ids, const QString &context,
                  const std::function<QStringList(const QStringList &, bool &)> &resolve,
                  const std::function<bool(const QJsonObject &)> &skip = {});
    void addFontTags();

    // The merged description, set once at the start of run. Symbols and styles are looked up in it
    // by name while characters are built.
    QJsonObject m_desc;
    QStringList m_inputs;
    QString m_error;
    int m_version = 5;
    double m_fps = 12;
    std::uint16_t m_nextId = 1;
    std::optional<std::uint16_t> m_clickId; // the buttons' click sound, once made
    // Held by pointer, so that a font stays at its address when the vector grows. The position in
    // this vector matches the one in m_fontIds, and m_fontIndex maps a declared name to it.
    std::vector<std::unique_ptr<EmbeddedFont>> m_fonts;
    QHash<QString, int> m_fontIndex;
    QList<std::uint16_t> m_fontIds;
    QHash<QString, std::uint16_t> m_deviceFonts; // device font name → DefineFont2 without glyphs
    QHash<QString, std::uint16_t> m_built; // symbol key (name or JSON, plus actions) → character
    // Keys of symbols whose building has begun but not ended; meeting one again means a loop.
    // Drawings reused through "parts" are kept apart by a leading "#".
    QSet<QString> m_building;
    // Definition tags in file order. A builder appends its own tag after those of the characters
    // it uses, and the font tags are put in front at the end.
    std::vector<swf::Tag> m_definitions;
};

// Converts a time to frames without rounding; the callers round where they need whole frames. At
// 12 frames per second 1.5 gives 18, "2s" gives 24 and "30f" gives 30. The fallback is already in
// frames and is returned for a missing value.
double Builder::frames(const QJsonValue &v, double fallback) const
{
    if (v.isDouble())
        return v.toDouble() * m_fps;
    if (v.isString()) {
        // A string without a unit counts as seconds, just like a plain number. Text that is not a
        // number becomes 0, not the fallback.
        QString s = v.toString().trimmed();
        if (s.endsWith(QLatin1Char('f')))
            return s.chopped(1).toDouble();
        if (s.endsWith(QLatin1Char('s')))
            s.chop(1);
        return s.toDouble() * m_fps;
    }
    return fallback;
}

std::optional<std::uint16_t> Builder::symbol(const QJsonValue &ref, const QString &context, const QStringList &actions)
{
    QString key;
    QJsonObject def;
    QString where = context;
    // Turns a reference into a character id, building it on first use. A name refers to the
    // "symbols" of the description; an object defines a symbol on the spot.
    if (ref.isString()) {
        const QString name = ref.toString();
        const QJsonValue v = m_desc.value(QLatin1String("symbols")).toObject().value(name);
        if (!v.isObject()) {
            fail(QStringLiteral("%1: no symbol named \"%2\"").arg(context, name));
            return std::nullopt;
        }
        // The "@" keeps names apart from the keys of inline definitions, which are JSON text and
        // begin with a brace.
        key = QLatin1Char('@') + name;
        def = v.toObject();
        where = QStringLiteral("symbol \"%1\"").arg(name);
    } else if (ref.isObject()) {
        def = ref.toObject();
        // QJsonObject keeps its keys sorted, so two equal inline definitions give the same text
        // and share one character, whatever order their keys were written in.
        key = QString::fromUtf8(QJsonDocument(def).toJson(QJsonDocument::Compact));
    } else {
        fail(QStringLiteral("%1: a symbol must be a name or an object").arg(context));
        return std::nullopt;
    }
    // Actions are stored inside a button's definition, so the same button with other actions has
    // to be another character. This is what gives a "next" button its own copy per target label.
    if (!actions.isEmpty())
        key += QLatin1Char('|') + actions.join(QLatin1Char(';'));
    if (const auto it = m_built.constFind(key); it != m_built.constEnd())
        return *it;
    // The key is still being built further up the call chain, so the symbol contains itself.
    // Without this test the recursion would not end.
    if (m_building.contains(key)) {
        fail(QStringLiteral("%1 uses itself").arg(where));
        return std::nullopt;
    }
    m_building.insert(key);
    const auto id = buildSymbol(def, where, actions);
    // Taken out on failure too, so the set always mirrors the calls in progress. Just successful
    // builds go into the cache.
    m_building.remove(key);
    if (id)
        m_built.insert(key, *id);
    return id;
}

std::optional<std::uint16_t> Builder::buildSymbol(const QJsonObject &def, const QString &context, const QStringList &actions)
{
    // Picks the kind by the first key found, so the order of these tests decides when a definition
    // carries several. Buttons come first because they alone may have actions, which lets the next
    // test reject actions for the other kinds.
    if (def.contains(QLatin1String("button")))
        return buttonOf(def.value(QLatin1String("button")).toObject(), context, actions);
    if (!actions.isEmpty()) {
        fail(QStringLiteral("%1: only buttons take actions").arg(context));
        return std::nullopt;
    }
    if (def.contains(QLatin1String("field")))
        return fieldOf(def.value(QLatin1String("field")).toObject(), context);
    // Gets the whole definition, unlike the kinds around it, because a text's style keys stand
    // beside "text" and not inside it.
    if (def.contains(QLatin1String("text")))
        return textOf(def, context);
    if (def.contains(QLatin1String("image")))
        return imageOf(def.value(QLatin1String("image")).toObject(), context);
    if (def.contains(QLatin1String("sprite")))
        return spriteOf(def.value(QLatin1String("sprite")).toObject(), context);
    // What is left must be a drawing. An unknown kind is reported by drawingOf.
    const auto drawing = drawingOf(def, context);
    if (!drawing)
        return std::nullopt;
    return shapeOf(*drawing, context);
}

// Collects painted paths without making a character yet, so that several drawings can be joined
// into one shape. Calls itself for "parts"; otherwise it records SVG and applies the definition's
// own placement.
std::optional<Drawing> Builder::drawingOf(const QJsonObject &def, const QString &context)
{
    Drawing drawing;
    if (def.contains(QLatin1String("parts"))) {
        for (const QJsonValue &part : def.value(QLatin1String("parts")).toArray()) {
            // A part is either a string of SVG, wrapped here to look like a definition, or a
            // definition of its own. A string that begins with "@" names a symbol instead and is
            // handled first.
            QJsonObject partDef = part.isString() ? QJsonObject{{QStringLiteral("svg"), part}} : part.toObject();
            if (part.isString() && part.toString().startsWith(QLatin1Char('@'))) {
                // Another symbol's drawing, reused as part of this one.
                const QString name = part.toString().mid(1);
                const QJsonValue named = m_desc.value(QLatin1String("symbols")).toObject().value(name);
                // The "#" entry is present while that symbol's drawing is being collected, so two
                // symbols that reuse each other stop here.
                if (!named.isObject() || m_building.contains(QLatin1Char('#') + name)) {
                    fail(QStringLiteral("%1: no drawing named \"%2\" to reuse").arg(context, name));
                    return std::nullopt;
                }
                m_building.insert(QLatin1Char('#') + name);
                const auto more = drawingOf(named.toObject(), context);
                m_building.remove(QLatin1Char('#') + name);
                if (!more)
                    return std::nullopt;
                drawing += *more;
                continue;
            }
            const auto more = drawingOf(partDef, context);
            if (!more)
                return std::nullopt;
            drawing += *more;
        }
        // Returns before the placement step below: parts are moved and scaled one by one, through
        // their own keys.
        return drawing;
    }
    DrawingResult recorded;
    if (def.contains(QLatin1String("svg"))) {
        const QJsonValue svg = def.value(QLatin1String("svg"));
        QString fragment;
        if (svg.isArray()) {
            for (const QJsonValue &line : svg.toArray())
                fragment += line.toString() + QLatin1Char('\n');
        } else {
            fragment = svg.toString();
        }
        recorded = drawingFromSvgFragment(fragment);
    } else if (def.contains(QLatin1String("svgfile"))) {
        QFile file(def.value(QLatin1String("svgfile")).toString());
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("%1: cannot read %2").arg(context, file.fileName()));
            return std::nullopt;
        }
        // Counts as an input, so the build notices when the artwork changes.
        m_inputs.append(file.fileName());
        recorded = drawingFromSvg(file.readAll());
    } else if (def.contains(QLatin1String("arrow"))) {
        // A straight arrow from "from" to "to": a shaft of "width" and a head of "head" length.
        const QJsonObject a = def.value(QLatin1String("arrow")).toObject();
        const QJsonArray f = a.value(QLatin1String("from")).toArray(), t = a.value(QLatin1String("to")).toArray();
        const QPointF from(f.at(0).toDouble(), f.at(1).toDouble()), to(t.at(0).toDouble(), t.at(1).toDouble());
        const double width = a.value(QLatin1String("width")).toDouble(6);
        // The head's length follows the shaft unless it is given: a width of 6 makes a head of 18.
        const double head = a.value(QLatin1String("head")).toDouble(width * 3);
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        if (length <= 0) {
            fail(QStringLiteral("%1: an arrow needs two distinct ends").arg(context));
            return std::nullopt;
        }
        // u points along the arrow with length 1 and n is at right angles to it. The test above
        // keeps the length from being 0 in this division.
        const QPointF u = (to - from) / length, n(-u.y(), u.x());
        // Keeps the head's base from falling behind the start when the arrow is shorter than its
        // head.
        const double h = std::min(head, length);
        const QPointF b = to - u * h;
        // Goes once around the outline: along one side of the shaft, out to the wing, to the tip
        // and back down the other side. From (0, 0) to (100, 0) with width 6 the base b is (82,
        // 0), the shaft's sides lie at y 3 and -3 and the wings at y 9.9 and -9.9.
        const QList<QPointF> pts{from + n * width / 2, b + n * width / 2, b + n * head * 0.55, to,
                                 b - n * head * 0.55, b - n * width / 2, from - n * width / 2};
        QString points;
        for (const QPointF &p : pts)
            points += QStringLiteral("%1,%2 ").arg(p.x(), 0, 'f', 2).arg(p.y(), 0, 'f', 2);
        const QString colour = a.value(QLatin1String("color")).toString(QStringLiteral("#000000"));
        QString outline;
        if (a.contains(QLatin1String("outline")))
            outline = QStringLiteral(" stroke=\"%1\" stroke-width=\"1.5\" stroke-linejoin=\"round\"").arg(a.value(QLatin1String("outline")).toString());
        recorded = drawingFromSvgFragment(QStringLiteral("<polygon points=\"%1\" fill=\"%2\"%3/>").arg(points, colour, outline));
    } else {
        fail(QStringLiteral("%1: not a symbol (no svg, svgfile, arrow, parts, text, image, sprite or button)").arg(context));
        return std::nullopt;
    }
    if (!recorded.error.isEmpty()) {
        fail(QStringLiteral("%1: %2").arg(context, recorded.error));
        return std::nullopt;
    }
    // Optional placement of the drawing: shift "origin" to (0, 0), then scale, then move "at".
    const QJsonArray origin = def.value(QLatin1String("origin")).toArray();
    const QJsonArray at = def.value(QLatin1String("at")).toArray();
    const double scale = def.value(QLatin1String("scale")).toDouble(1);
    // QTransform puts each call before the earlier ones, so the steps act on a point in reverse
    // order of writing. With origin (10, 10), scale 2 and at (100, 0), the point (15, 10) goes to
    // (5, 0), then (10, 0), then (110, 0). Missing arrays read as 0.
    QTransform t;
    t.translate(at.at(0).toDouble(), at.at(1).toDouble());
    t.scale(scale, scale);
    t.translate(-origin.at(0).toDouble(), -origin.at(1).toDouble());
    if (!t.isIdentity()) {
        for (PaintedPath &p : recorded.drawing) {
            // Saved and set again so that holes in the mapped path are filled by the same rule as
            // before.
            const Qt::FillRule rule = p.path.fillRule();
            p.path = t.map(p.path);
            p.path.setFillRule(rule);
            // In Qt the left factor acts first: gradient space to artwork, then the placement. The
            // gradient thus moves along with its path.
            p.gradientToArt = p.gradientToArt * t;
            // One factor is enough because the scale is the same in both directions.
            p.penWidth *= scale;
        }
    }
    return recorded.drawing;
}

std::optional<std::uint16_t> Builder::shapeOf(const Drawing &drawing, const QString &context)
{
    if (drawing.isEmpty()) {
        fail(QStringLiteral("%1: the drawing is empty").arg(context));
        return std::nullopt;
    }
    EncodeOptions options;
    // Lets the encoder split the drawing into layers with style lists of their own, which
    // recordsOf writes as new-styles records.
    options.allowLayers = true;
    const EncodeResult encoded = encodeDrawing(drawing, options);
    if (!encoded.error.isEmpty()) {
        fail(QStringLiteral("%1: %2").arg(context, encoded.error));
        return std::nullopt;
    }
    const EncodedShape &shape = encoded.shape;
    swf::DefineShape define;
    std::size_t maxStyles = 0;
    for (const ShapeLayer &layer : shape.layers)
        maxStyles = std::max<std::size_t>({maxStyles, std::size_t(layer.fills.size()), std::size_t(layer.lines.size())});
    // Takes the lowest version that can hold the shape: 3 for transparent colours, 2 for
    // new-styles records or for more than 255 styles in one list, otherwise 1.
    define.version = shape.needsAlpha ? 3 : (shape.needsLayers || maxStyles > 255 ? 2 : 1);
    if (define.version > m_version) {
        fail(QStringLiteral("%1: needs DefineShape%2, newer than the movie's version").arg(context).arg(define.version));
        return std::nullopt;
    }
    define.shapeId = nextId();
    define.shapeBounds = rectOf(shape.bounds);
    // Just the first layer's styles go here; recordsOf adds those of the later layers where they
    // begin.
    for (const Fill &fill : shape.layers.first().fills)
        define.shapes.fillStyles.push_back(fillStyleOf(fill));
    for (const Line &line : shape.layers.first().lines)
        define.shapes.lineStyles.push_back({swf::Twips{line.width}, rgbaOf(line.colour)});
    define.shapes.records = recordsOf(shape.records, shape.layers);
    // Kept aside because the definition is moved away on the next line.
    const std::uint16_t id = define.shapeId;
    m_definitions.push_back(swf::makeTag(std::move(define)));
    return id;
}

std::optional<std::uint16_t> Builder::textOf(const QJsonObject &def, const QString &context)
{
    // A text takes its style from "style" (a named style) and overrides from its own keys.
    QJsonObject style;
    if (def.contains(QLatin1String("style"))) {
        const QJsonValue named = m_desc.value(QLatin1String("styles")).toObject().value(def.value(QLatin1String("style")).toString());
        if (!named.isObject()) {
            fail(QStringLiteral("%1: no text style \"%2\"").arg(context, def.value(QLatin1String("style")).toString()));
            return std::nullopt;
        }
        style = named.toObject();
    }
    // The text's own keys are laid over the named style, so a text can change, say, its size and
    // keep the rest. Without a "style" the own keys are all there is.
    style = mergedObject(style, def);
    // Three outcomes: an index into m_fonts, -1 for an optional font that was not named, and
    // nothing for an error. A bold or italic font that is named but not declared is an error too,
    // not ignored.
    auto fontOf = [&](const char *key, bool required) -> std::optional<int> {
        const QString name = style.value(QLatin1String(key)).toString();
        if (name.isEmpty())
            return required ? std::nullopt : std::optional<int>(-1);
        const auto it = m_fontIndex.constFind(name);
        if (it == m_fontIndex.constEnd())
            return std::nullopt;
        return *it;
    };
    TextStyle ts;
    const auto font = fontOf("font", true), bold = fontOf("bold", false), italic = fontOf("italic", false);
    if (!font || !bold || !italic) {
        fail(QStringLiteral("%1: a text names a font that the movie does not declare").arg(context));
        return std::nullopt;
    }
    ts.font = *font;
    ts.boldFont = *bold;
    ts.italicFont = *italic;
    ts.size = style.value(QLatin1String("size")).toDouble(20);
    ts.width = style.value(QLatin1String("width")).toDouble(0);
    ts.lineHeight = style.value(QLatin1String("lineHeight")).toDouble(1.25);
    const auto colour = colourOf(style.value(QLatin1String("color")).toString(QStringLiteral("#000000")));
    if (!colour) {
        fail(QStringLiteral("%1: bad text colour").arg(context));
        return std::nullopt;
    }
    ts.colour = *colour;
    const QString align = style.value(QLatin1String("align")).toString(QStringLiteral("left"));
    // A word other than "center" or "right" falls back to left.
    ts.align = align == QLatin1String("center") ? TextStyle::Align::Center
             : align == QLatin1String("right") ? TextStyle::Align::Right : TextStyle::Align::Left;
    QString text;
    const QJsonValue tv = def.value(QLatin1String("text"));
    // An array holds one line per element, joined here by line breaks.
    if (tv.isArray()) {
        QStringList lines;
        for (const QJsonValue &line : tv.toArray())
            lines.append(line.toString());
        text = lines.join(QLatin1Char('\n'));
    } else {
        text = tv.toString();
    }
    // Same order as m_fonts, so the font index in a run fits m_fontIds as well.
    QList<EmbeddedFont *> fonts;
    for (const auto &f : m_fonts)
        fonts.append(f.get());
    const LaidOutText laid = layoutText(text, ts, fonts);
    if (!laid.error.isEmpty()) {
        fail(QStringLiteral("%1: %2").arg(context, laid.error));
        return std::nullopt;
    }
    swf::DefineText define;
    define.characterId = nextId();
    define.textBounds = rectOf(laid.bounds);
    bool alpha = false;
    // Each run becomes one record with its own font, height, colour and start. Heights and offsets
    // are already in twips.
    for (const TextRun &run : laid.runs) {
        swf::TextRecord record;
        record.fontId = m_fontIds[run.font];
        record.textHeight = swf::Twips{run.height};
        record.textColor = rgbaOf(run.colour);
        record.xOffset = swf::Twips{run.x};
        record.yOffset = swf::Twips{run.y};
        // One transparent run is enough to need DefineText2, the version whose colours carry
        // alpha, for the whole text.
        alpha = alpha || run.colour.a != 255;
        for (const auto &[glyph, advance] : run.glyphs)
            record.glyphEntries.push_back({std::uint32_t(glyph), advance});
        define.textRecords.push_back(std::move(record));
    }
    define.version = alpha ? 2 : 1;
    const std::uint16_t id = define.characterId;
    m_definitions.push_back(swf::makeTag(std::move(define)));
    return id;
}

// Defines a font by name with no glyphs, so that the player draws with a font it finds itself. The
// first field that asks for a name adds the tag; later ones share its id.
std::uint16_t Builder::deviceFont(const QString &name)
{
    const auto it = m_deviceFonts.constFind(name);
    if (it != m_deviceFonts.constEnd())
        return *it;
    swf::DefineFont2 define;
    define.fontId = nextId();
    define.fontName = name.toStdString();
    define.languageCode = m_version >= 6 ? swf::LanguageCode::Latin : swf::LanguageCode::None;
    const std::uint16_t id = define.fontId;
    m_definitions.push_back(swf::makeTag(std::move(define)));
    m_deviceFonts.insert(name, id);
    return id;
}

// A text field: {"var", "width", "height", "font" (a device font, "_sans" by default), "size",
// "color", "align", "input", "border", "multiline", "wrap", "password", "html", "selectable",
// "autoSize", "maxChars", "text"}. Sizes in pixels; the field's top left is its origin.
std::optional<std::uint16_t> Builder::fieldOf(const QJsonObject &def, const QString &context)
{
    const double width = def.value(QLatin1String("width")).toDouble(0);
    const double height = def.value(QLatin1String("height")).toDouble(0);
    if (width <= 0 || height <= 0) {
        fail(QStringLiteral("%1: a field needs a width and a height").arg(context));
        return std::nullopt;
    }
    const auto colour = colourOf(def.value(QLatin1String("color")).toString(QStringLiteral("#000000")));
    if (!colour) {
        fail(QStringLiteral("%1: bad field colour").arg(context));
        return std::nullopt;
    }
    swf::DefineEditText edit;
    // Pixels times 20 give twips, rounded: a width of 120.5 becomes 2410.
    edit.bounds = swf::Rect{swf::Twips{0}, swf::Twips{int(std::lround(width * 20))}, swf::Twips{0},
                            swf::Twips{int(std::lround(height * 20))}};
    // May append the font's definition, which then stands ahead of the field's own tag.
    edit.fontId = deviceFont(def.value(QLatin1String("font")).toString(QStringLiteral("_sans")));
    edit.fontHeight = swf::Twips{int(std::lround(def.value(QLatin1String("size")).toDouble(12) * 20))};
    edit.textColor = rgbaOf(*colour);
    // The description says what is allowed while the format stores what is forbidden, so this flag
    // and noSelect are turned round. By default a field cannot be typed into but can be selected.
    edit.readOnly = !def.value(QLatin1String("input")).toBool(false);
    edit.border = def.value(QLatin1String("border")).toBool(false);
    edit.multiline = def.value(QLatin1String("multiline")).toBool(false);
    // Wrapping follows "multiline" unless "wrap" is given.
    edit.wordWrap = def.value(QLatin1String("wrap")).toBool(edit.multiline);
    edit.password = def.value(QLatin1String("password")).toBool(false);
    edit.html = def.value(QLatin1String("html")).toBool(false);
    edit.noSelect = !def.value(QLatin1String("selectable")).toBool(true);
    edit.autoSize = def.value(QLatin1String("autoSize")).toBool(false);
    if (def.contains(QLatin1String("maxChars")))
        edit.maxLength = std::uint16_t(std::clamp(def.value(QLatin1String("maxChars")).toInt(), 0, 65535));
    const QString align = def.value(QLatin1String("align")).toString(QStringLiteral("left"));
    // The layout part is switched on for other alignments than left. A word other than "left",
    // "center" or "right" gives justified text.
    if (align != QLatin1String("left")) {
        edit.hasLayout = true;
        edit.align = align == QLatin1String("center") ? swf::TextAlign::Center
                     : align == QLatin1String("right") ? swf::TextAlign::Right : swf::TextAlign::Justify;
    }
    edit.variableName = movieString(def.value(QLatin1String("var")).toString(), m_version).toStdString();
    if (def.contains(QLatin1String("text")))
        edit.initialText = movieString(def.value(QLatin1String("text")).toString(), m_version).toStdString();
    edit.characterId = nextId();
    const std::uint16_t id = edit.characterId;
    m_definitions.push_back(swf::makeTag(std::move(edit)));
    return id;
}

std::optional<std::uint16_t> Builder::imageOf(const QJsonObject &def, const QString &context)
{
    const int width = def.value(QLatin1String("width")).toInt();
    const int height = def.value(QLatin1String("height")).toInt();
    // The limit applies to the size drawn, not to the SVG's own size, which is stretched to fit.
    if (width <= 0 || height <= 0 || width > 2048 || height > 2048) {
        fail(QStringLiteral("%1: a picture needs a width and height between 1 and 2048").arg(context));
        return std::nullopt;
    }
    QFile file(def.value(QLatin1String("svgfile")).toString());
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("%1: cannot read %2").arg(context, file.fileName()));
        return std::nullopt;
    }
    m_inputs.append(file.fileName());
    QSvgRenderer renderer(file.readAll());
    if (!renderer.isValid()) {
        fail(QStringLiteral("%1: %2 is not a readable SVG document").arg(context, file.fileName()));
        return std::nullopt;
    }
    QImage image(width, height, QImage::Format_RGB32);
    // The image has no alpha channel, so parts that the SVG leaves empty come out white.
    image.fill(Qt::white);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are read or changed.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    // A little fixed grain makes a painted picture read as a photograph.
    const double grain = def.value(QLatin1String("grain")).toDouble(0);
    if (grain > 0) {
        // The fixed seed makes repeated runs give the same picture, so the output does not change
        // without cause.
        std::mt19937 random(20260214);
        std::normal_distribution<double> noise(0, grain);
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // One amount is added to red, green and blue alike, so the grain changes
                // brightness and hardly the tint. The clamp keeps light and dark pixels from
                // wrapping round.
                const int d = int(std::lround(noise(random)));
                line[x] = qRgb(std::clamp(qRed(line[x]) + d, 0, 255), std::clamp(qGreen(line[x]) + d, 0, 255),
                               std::clamp(qBlue(line[x]) + d, 0, 255));
            }
        }
    }
    // Two ids are used: this one for the bitmap data and a later one for the shape that shows it.
    // Callers get the shape's id, as a bitmap is not placed by itself.
    const std::uint16_t bitmapId = nextId();
    const swf::Bitmap bitmap = bitmapOf(image);
    const QString format = def.value(QLatin1String("format")).toString(QStringLiteral("jpeg"));
    if (format == QLatin1String("jpeg")) {
        auto bits = swf::encodeDefineBitsJPEG2(bitmapId, bitmap, def.value(QLatin1String("quality")).toInt(85));
        if (!bits) {
            fail(QStringLiteral("%1: %2").arg(context, QString::fromStdString(bits.error())));
            return std::nullopt;
        }
        m_definitions.push_back(swf::makeTag(std::move(*bits)));
    } else if (format == QLatin1String("lossless")) {
        auto bits = swf::encodeDefineBitsLossless(bitmapId, bitmap);
        if (!bits) {
            fail(QStringLiteral("%1: %2").arg(context, QString::fromStdString(bits.error())));
            return std::nullopt;
        }
        m_definitions.push_back(swf::makeTag(std::move(*bits)));
    } else {
        fail(QStringLiteral("%1: a picture's format is \"jpeg\" or \"lossless\"").arg(context));
        return std::nullopt;
    }
    // The picture shows through a rectangle of its own size with the bitmap clipped to it.
    swf::DefineShape shape;
    shape.version = 1;
    shape.shapeId = nextId();
    const int w = width * 20, h = height * 20;
    // Built from two corner points, as rectOf needs for an exact right and bottom edge.
    shape.shapeBounds = rectOf(QRect(QPoint(0, 0), QPoint(w, h)));
    swf::FillStyle fill;
    fill.type = swf::FillStyleType::ClippedBitmap;
    fill.bitmapId = bitmapId;
    // A bitmap fill measures in twips, so without this factor each pixel would be one twip wide.
    // Scaling by 20 makes it one screen pixel.
    fill.bitmapMatrix.scaleX = 20 * swf::Matrix::fixedOne;
    fill.bitmapMatrix.scaleY = 20 * swf::Matrix::fixedOne;
    shape.shapes.fillStyles.push_back(fill);
    swf::StyleChangeRecord start;
    start.stateMoveTo = true;
    start.stateFillStyle0 = true;
    // Style numbers start at 1, so this is the single fill added above. The pen starts at (0, 0),
    // as no move distance is set.
    start.fillStyle0 = 1;
    shape.shapes.records.emplace_back(start);
    // Counter-clockwise on screen, so the fill lies on the left of every edge.
    shape.shapes.records.emplace_back(swf::StraightEdgeRecord{swf::Twips{0}, swf::Twips{h}});
    shape.shapes.records.emplace_back(swf::StraightEdgeRecord{swf::Twips{w}, swf::Twips{0}});
    shape.shapes.records.emplace_back(swf::StraightEdgeRecord{swf::Twips{0}, swf::Twips{-h}});
    // The four offsets add up to zero, so the outline closes where it began.
    shape.shapes.records.emplace_back(swf::StraightEdgeRecord{swf::Twips{-w}, swf::Twips{0}});
    const std::uint16_t id = shape.shapeId;
    m_definitions.push_back(swf::makeTag(std::move(shape)));
    return id;
}

std::optional<std::uint16_t> Builder::spriteOf(const QJsonObject &def, const QString &context)
{
    const int frameCount = int(std::lround(frames(def.value(QLatin1String("frames")), 0)));
    // The upper limit keeps the count within the 16 bits it is stored in.
    if (frameCount < 1 || frameCount > 16000) {
        fail(QStringLiteral("%1: a sprite needs a frame count").arg(context));
        return std::nullopt;
    }
    QList<Track> tracks;
    // Reports any action, since a sprite belongs to no single scene. It need not stop the work
    // itself: tracksOf looks at m_error right after the call and gives up.
    const auto noActions = [this, context](const QStringList &a, bool &) {
        if (!a.isEmpty())
            fail(QStringLiteral("%1: buttons inside sprites cannot name scenes").arg(context));
        return a;
    };
    // A fresh map, so "parent" inside a sprite can name items of this sprite but none outside it.
    QHash<QString, int> ids;
    // Runs before the sprite takes its id and is appended, which puts the definitions of its
    // contents ahead of its own.
    if (!tracksOf(def.value(QLatin1String("items")).toArray(), 1, 0, frameCount, tracks, ids, context, noActions))
        return std::nullopt;
    swf::DefineSprite sprite;
    sprite.spriteId = nextId();
    sprite.frameCount = std::uint16_t(frameCount);
    sprite.controlTags = timelineTags(tracks, frameCount, {});
    // A sprite's tags are a list of their own and need their own end marker.
    sprite.controlTags.push_back(swf::makeTag(swf::End{}));
    const std::uint16_t id = sprite.spriteId;
    m_definitions.push_back(swf::makeTag(std::move(sprite)));
    return id;
}

std::optional<std::uint16_t> Builder::buttonOf(const QJsonObject &def, const QString &context, const QStringList &actions)
{
    swf::DefineButton2 button;
    struct StateRef { const char *key; bool up, over, down, hit; };
    // Each key of the description stands for one state, so a drawing wanted in two states is named
    // twice; the symbol cache then gives both the same character.
    const StateRef states[] = {{"up", true, false, false, false}, {"over", false, true, false, false},
                               {"down", false, false, true, false}, {"hit", false, false, false, true}};
    std::uint16_t depth = 1;
    for (const StateRef &state : states) {
        const QJsonValue ref = def.value(QLatin1String(state.key));
        // A state may be left out. The player does not draw the hit state but takes its outline as
        // the area that reacts to the mouse.
        if (ref.isUndefined())
            continue;
        // No actions are passed on, as they belong to the button and not to the pictures it is
        // made of.
        const auto id = symbol(ref, context);
        if (!id)
            return std::nullopt;
        swf::ButtonRecord record;
        record.buttonStateUp = state.up;
        record.buttonStateOver = state.over;
        record.buttonStateDown = state.down;
        record.buttonStateHitTest = state.hit;
        record.characterId = *id;
        record.placeDepth = depth++;
        record.colorTransform = swf::CxForm{};
        button.characters.push_back(record);
    }
    if (button.characters.empty()) {
        fail(QStringLiteral("%1: a button needs at least one state").arg(context));
        return std::nullopt;
    }
    std::optional<swf::DefineButtonSound> sounds;
    if (def.value(QLatin1String("click")).toBool(false)) {
        // One click sound a movie, heard as the button goes down.
        if (!m_clickId) {
            // Kept for the whole movie, so later buttons with a click reuse the sound already
            // defined.
            m_clickId = nextId();
            m_definitions.push_back(swf::makeTag(clickSound(*m_clickId, 1500, 0.06)));
        }
        sounds.emplace();
        sounds->sounds[2].soundId = *m_clickId;
    }
    if (!actions.isEmpty()) {
        swf::ButtonCondAction cond;
        cond.condOverDownToOverUp = true; // on release over the button
        // Writes straight into m_error. That is still empty at this point, so the test after it
        // sees just this call's failure.
        cond.actions = actionBytes(actions, m_version, m_error);
        if (!m_error.isEmpty())
            return std::nullopt;
        button.actions.push_back(std::move(cond));
    }
    button.buttonId = nextId();
    const std::uint16_t id = button.buttonId;
    m_definitions.push_back(swf::makeTag(std::move(button)));
    // The sound tag names the button by id and therefore follows its definition.
    if (sounds) {
        sounds->buttonId = id;
        m_definitions.push_back(swf::makeTag(std::move(*sounds)));
    }
    return id;
}

bool Builder::tracksOf(const QJsonArray &items, int depthBase, int rangeFirst, int rangeEnd, QList<Track> &tracks,
                       QHash<QString, int> &ids, const QString &context,
                       const std::function<QStringList(const QStringList &, bool &)> &resolve,
                       const std::function<bool(const QJsonObject &)> &skip)
{
    // Turns a list of items into tracks within the frames from rangeFirst up to rangeEnd, building
    // their characters on the way. It appends to tracks and ids, so several calls can fill one
    // timeline.
    int index = 0;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString where = QStringLiteral("%1, item %2").arg(context).arg(index);
        // Counted up before an item can be skipped, so the others keep their depths and a skipped
        // one can be added later at the depth reserved for it.
        const int depth = depthBase + index++;
        if (skip && skip(item))
            continue;
        QStringList actions;
        for (const QJsonValue &a : item.value(QLatin1String("actions")).toArray())
            actions.append(a.toString());
        bool show = true;
        // The caller decides what scene words mean and may clear "show", which drops the item
        // without an error.
        actions = resolve(actions, show);
        if (!m_error.isEmpty())
            return false;
        if (!show)
            continue;
        std::optional<std::uint16_t> id;
        if (item.contains(QLatin1String("use"))) {
            id = symbol(item.value(QLatin1String("use")), where, actions);
        } else {
            // The item is its own symbol: everything but the placement keys defines it.
            QJsonObject def = item;
            for (const char *k : {"x", "y", "pos", "rot", "scale", "alpha", "from", "to", "keys", "osc", "fadein", "fadeout", "actions", "id", "parent"})
                def.remove(QLatin1String(k));
            id = symbol(def, where, actions);
        }
        if (!id)
            return false;
        Track track;
        track.depth = depth;
        track.character = *id;
        // Times count from the start of the range. In a scene covering frames 24 to 60 at 12
        // frames per second, "from" 0.5 and "to" 2 give the track frames 30 up to 48.
        track.first = rangeFirst + int(std::lround(frames(item.value(QLatin1String("from")), 0)));
        track.end = item.contains(QLatin1String("to")) ? rangeFirst + int(std::lround(frames(item.value(QLatin1String("to")), 0))) : rangeEnd;
        // An item cannot outlast its scene, so a later "to" is cut off without an error.
        track.end = std::min(track.end, rangeEnd);
        // Rejects empty spans and starts outside the range, so a mistyped time is reported instead
        // of the item silently missing.
        if (track.first < rangeFirst || track.first >= track.end)
            return fail(QStringLiteral("%1: it never shows (from %2 to %3)").arg(where).arg(track.first).arg(track.end));
        const QJsonArray pos = item.value(QLatin1String("pos")).toArray();
        track.base.insert(QStringLiteral("x"), pos.at(0).toDouble());
        track.base.insert(QStringLiteral("y"), pos.at(1).toDouble());
        track.base.insert(QStringLiteral("rot"), item.value(QLatin1String("rot")).toDouble(0));
        const QJsonValue scale = item.value(QLatin1String("scale"));
        // "scale" is one number for both directions or a pair [sx, sy].
        track.base.insert(QStringLiteral("sx"), scale.isArray() ? scale.toArray().at(0).toDouble(1) : scale.toDouble(1));
        track.base.insert(QStringLiteral("sy"), scale.isArray() ? scale.toArray().at(1).toDouble(1) : scale.toDouble(1));
        track.base.insert(QStringLiteral("alpha"), item.value(QLatin1String("alpha")).toDouble(1));
        track.fadeIn = frames(item.value(QLatin1String("fadein")), 0);
        track.fadeOut = frames(item.value(QLatin1String("fadeout")), 0);
        for (const QJsonValue &kv : item.value(QLatin1String("keys")).toArray()) {
            const QJsonObject k = kv.toObject();
            Key key;
            key.frame = frames(k.value(QLatin1String("t")), 0);
            const QString ease = k.value(QLatin1String("ease")).toString(QStringLiteral("inout"));
            // An unknown word eases in and out, the same as no word at all.
            key.ease = ease == QLatin1String("linear") ? Ease::Linear : ease == QLatin1String("in") ? Ease::In
                     : ease == QLatin1String("out") ? Ease::Out : Ease::InOut;
            if (k.contains(QLatin1String("pos"))) {
                key.values.insert(QStringLiteral("x"), k.value(QLatin1String("pos")).toArray().at(0).toDouble());
                key.values.insert(QStringLiteral("y"), k.value(QLatin1String("pos")).toArray().at(1).toDouble());
            }
            // Comes after "pos", so a separate "x" or "y" in the same key wins over it.
            for (const char *p : {"x", "y", "rot", "alpha"}) {
                if (k.contains(QLatin1String(p)))
                    key.values.insert(QLatin1String(p), k.value(QLatin1String(p)).toDouble());
            }
            if (k.contains(QLatin1String("scale"))) {
                const QJsonValue s = k.value(QLatin1String("scale"));
                key.values.insert(QStringLiteral("sx"), s.isArray() ? s.toArray().at(0).toDouble() : s.toDouble());
                key.values.insert(QStringLiteral("sy"), s.isArray() ? s.toArray().at(1).toDouble() : s.toDouble());
            }
            track.keys.append(key);
        }
        // Keys may be listed in any order, but Track::value needs them by time. Two keys at the
        // same frame have no fixed order after this sort.
        std::sort(track.keys.begin(), track.keys.end(), [](const Key &a, const Key &b) { return a.frame < b.frame; });
        const QJsonValue oscValue = item.value(QLatin1String("osc"));
        // Accepts one wave or a list of them. A missing "osc" gives a list with one entry that is
        // not an object, which the loop passes over.
        const QJsonArray oscs = oscValue.isArray() ? oscValue.toArray() : QJsonArray{oscValue};
        for (const QJsonValue &ov : oscs) {
            if (!ov.isObject())
                continue;
            const QJsonObject o = ov.toObject();
            Osc osc;
            osc.prop = o.value(QLatin1String("prop")).toString();
            // A wave on "scale" moves the vertical scale alone. For both directions, list one wave
            // for "sx" and one for "sy".
            if (osc.prop == QLatin1String("scale"))
                osc.prop = QStringLiteral("sy");
            osc.amp = o.value(QLatin1String("amp")).toDouble();
            // At least one frame, as Track::value divides by the period.
            osc.period = std::max(1.0, frames(o.value(QLatin1String("period")), 12));
            osc.phase = o.value(QLatin1String("phase")).toDouble(0);
            track.oscs.append(osc);
        }
        if (item.contains(QLatin1String("parent"))) {
            // Looks up the parent before the item's own id is added, so an item cannot be its own
            // parent. Calls that pass the same map share its names, so in run a scene item can
            // also follow one from the "under" layer.
            const auto it = ids.constFind(item.value(QLatin1String("parent")).toString());
            if (it == ids.constEnd())
                return fail(QStringLiteral("%1: its parent must be an earlier item of the same list").arg(where));
            track.parent = *it;
        }
        // The size before appending is the index this track is about to get. An id used again
        // replaces the earlier one for items that follow.
        if (item.contains(QLatin1String("id")))
            ids.insert(item.value(QLatin1String("id")).toString(), int(tracks.size()));
        tracks.append(track);
    }
    return true;
}

// Must run after the last text has been laid out, as it writes the fonts' glyph tables as they
// stand at that moment.
void Builder::addFontTags()
{
    std::vector<swf::Tag> fontTags;
    for (std::size_t i = 0; i < m_fonts.size(); ++i) {
        EmbeddedFont &font = *m_fonts[i];
        swf::DefineFont2 define;
        // The id was handed out in run, before any text was built, so texts could refer to the
        // font ahead of its definition.
        define.fontId = m_fontIds[qsizetype(i)];
        define.fontFlagsWideCodes = true;
        define.fontFlagsBold = font.bold();
        define.fontFlagsItalic = font.italic();
        define.languageCode = m_version >= 6 ? swf::LanguageCode::Latin : swf::LanguageCode::None;
        define.fontName = font.name().toStdString();
        swf::FontLayout layout;
        layout.fontAscent = std::uint16_t(font.ascent());
        layout.fontDescent = std::uint16_t(font.descent());
        layout.fontLeading = std::int16_t(font.leading());
        for (int g = 0; g < font.glyphCount(); ++g) {
            swf::Shape shape;
            // Glyph outlines have no styles of their own, so one empty layer is enough as long as
            // their records start no new style lists.
            QList<ShapeLayer> noLayers{ShapeLayer{}};
            shape.records = recordsOf(font.glyphShape(g), noLayers);
            // Shapes, codes, advances and bounds are parallel tables: each glyph adds one entry to
            // all four, and a text refers to it by that position.
            define.glyphShapes.push_back(std::move(shape));
            define.codeTable.push_back(std::uint16_t(font.code(g)));
            layout.fontAdvanceTable.push_back(std::int16_t(std::lround(font.glyphAdvance(g))));
            const QRectF b = font.glyphBounds(g);
            // Rounded outwards so that the box still encloses the glyph: a left edge of 10.4
            // becomes 10 and a right edge of 52.1 becomes 53.
            layout.fontBoundsTable.push_back(rectOf(QRect(QPoint(int(std::floor(b.left())), int(std::floor(b.top()))),
                                                          QPoint(int(std::ceil(b.right())), int(std::ceil(b.bottom()))))));
        }
        define.layout = std::move(layout);
        fontTags.push_back(swf::makeTag(std::move(define)));
    }
    // Goes in front because a font must be defined before the texts that use it. The tags are
    // moved, not copied.
    m_definitions.insert(m_definitions.begin(), std::make_move_iterator(fontTags.begin()), std::make_move_iterator(fontTags.end()));
}

// Runs the stages in their required order: load, header, fonts, scene ranges, tracks, then tags.
// Each stage leaves through done() on failure, with no movie in the result.
MovieResult Builder::run(const QString &descriptionFile)
{
    MovieResult result;
    m_desc = loadDescription(descriptionFile, m_inputs, m_error);
    // Used on success and failure alike, so the files read are listed in both cases. A file read
    // for several symbols appears once.
    auto done = [&]() {
        result.error = m_error;
        m_inputs.removeDuplicates();
        result.inputs = m_inputs;
        return result;
    };
    if (!m_error.isEmpty())
        return done();

    // Set before anything is built, because frames(), the string encoding and the action codes
    // depend on version and rate.
    m_version = m_desc.value(QLatin1String("version")).toInt(5);
    m_fps = m_desc.value(QLatin1String("fps")).toDouble(12);
    const int width = m_desc.value(QLatin1String("width")).toInt(550);
    const int height = m_desc.value(QLatin1String("height")).toInt(400);
    const auto background = colourOf(m_desc.value(QLatin1String("background")).toString(QStringLiteral("#ffffff")));
    if (m_version < 3 || m_version > 6 || m_fps <= 0 || m_fps > 120 || width <= 0 || height <= 0 || !background) {
        fail(QStringLiteral("%1: bad movie header values").arg(descriptionFile));
        return done();
    }

    const QJsonObject fonts = m_desc.value(QLatin1String("fonts")).toObject();
    for (auto it = fonts.begin(); it != fonts.end(); ++it) {
        QString error;
        auto font = EmbeddedFont::load(it->toString(), &error);
        if (!font) {
            fail(error);
            return done();
        }
        m_fontIndex.insert(it.key(), int(m_fonts.size()));
        // The id is reserved now although the definition is written at the very end. All three
        // containers grow together, which keeps their positions equal.
        m_fontIds.append(nextId());
        m_fonts.push_back(std::move(font));
    }

    // Scenes one after another; each scene's items live inside the scene.
    const QJsonArray scenes = m_desc.value(QLatin1String("scenes")).toArray();
    QList<std::pair<int, int>> ranges;
    QStringList labels;
    int total = 0;
    for (const QJsonValue &sv : scenes) {
        const QJsonObject scene = sv.toObject();
        // A scene lasts at least one frame, also when its duration is missing or rounds to 0.
        const int length = std::max(1, int(std::lround(frames(scene.value(QLatin1String("duration")), 1))));
        // Start and one past the end. At 12 frames per second, durations of 2 and 1.5 give 0 to 24
        // and 24 to 42.
        ranges.append({total, total + length});
        labels.append(scene.value(QLatin1String("label")).toString());
        total += length;
    }
    if (total < 1 || total > 16000) {
        fail(QStringLiteral("%1: the movie needs between 1 and 16000 frames").arg(descriptionFile));
        return done();
    }

    QList<Track> tracks;
    TimelineMarks marks;
    // Actions that name scenes are resolved against the scene the button sits in.
    auto resolverFor = [&](int sceneIndex) {
        // The scene index is captured by value, as the parameter is gone once resolverFor returns.
        // The rest is captured by reference to run's own variables, so the resolver must not
        // outlive run.
        return [&, sceneIndex](const QStringList &actions, bool &show) {
            QStringList out;
            for (const QString &a : actions) {
                if (a == QLatin1String("next") || a == QLatin1String("prev") || a == QLatin1String("restart")) {
                    int target = sceneIndex + (a == QLatin1String("next") ? 1 : a == QLatin1String("prev") ? -1 : 0);
                    // Layers that span the movie pass -1 and have no scene to count from.
                    if (sceneIndex < 0) {
                        fail(QStringLiteral("\"%1\" needs a scene").arg(a));
                        return out;
                    }
                    if (target >= scenes.size()) {
                        show = false; // no next scene: the button is left out
                        return out;
                    }
                    // "prev" in the first scene leads back to the start of that same scene.
                    target = std::max(0, target);
                    if (labels[target].isEmpty()) {
                        fail(QStringLiteral("scene %1 needs a label for \"%2\"").arg(target).arg(a));
                        return out;
                    }
                    // In the first scene of a movie with labels "a" and "b", "next" becomes
                    // "gotoLabel:b" followed by "play", so the movie runs on even if it had
                    // stopped.
                    out.append(QStringLiteral("gotoLabel:") + labels[target]);
                    out.append(QStringLiteral("play"));
                } else {
                    out.append(a);
                }
            }
            return out;
        };
    };
    const QJsonObject layers = m_desc.value(QLatin1String("layers")).toObject();
    // Layer items span the whole movie; those whose actions name scenes become one item per scene.
    QHash<QString, int> ids;
    // Finds items whose actions mean something else in each scene. One such word among the actions
    // is enough.
    auto perScene = [](const QJsonObject &item) {
        for (const QJsonValue &a : item.value(QLatin1String("actions")).toArray()) {
            const QString s = a.toString();
            if (s == QLatin1String("next") || s == QLatin1String("prev") || s == QLatin1String("restart"))
                return true;
        }
        return false;
    };
    // Works in two passes. The first adds the items that span the movie and leaves out the
    // per-scene ones, whose depths stay free. The second adds those, one track per scene.
    auto layerTracks = [&](const QJsonArray &items, int depthBase) {
        if (!tracksOf(items, depthBase, 0, total, tracks, ids, QStringLiteral("layer"), resolverFor(-1), perScene))
            return false;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonObject item = items[i].toObject();
            if (!perScene(item))
                continue;
            for (qsizetype s = 0; s < ranges.size(); ++s) {
                QJsonObject scoped = item;
                // These times count from the start of the movie and would be misread against a
                // scene's start, so the item covers the whole scene instead.
                scoped.remove(QLatin1String("from"));
                scoped.remove(QLatin1String("to"));
                // The list holds one item, whose index is 0, so adding i gives it the depth that
                // the first pass kept free.
                if (!tracksOf(QJsonArray{scoped}, depthBase + int(i), ranges[s].first, ranges[s].second, tracks, ids,
                              QStringLiteral("layer item"), resolverFor(int(s))))
                    return false;
            }
        }
        return true;
    };
    // Under, scenes, over: what is in front follows from the depths, but this order decides which
    // ids a later item can name as its parent.
    if (!layerTracks(layers.value(QLatin1String("under")).toArray(), underDepth))
        return done();
    for (qsizetype s = 0; s < scenes.size(); ++s) {
        const QJsonObject scene = scenes[s].toObject();
        if (!labels[s].isEmpty())
            marks.labels.insert(ranges[s].first, labels[s]);
        // On the scene's last frame, which is one before the end of its range, so that the scene
        // plays through first.
        if (scene.value(QLatin1String("stop")).toBool(false))
            marks.stops.insert(ranges[s].second - 1);
        if (!tracksOf(scene.value(QLatin1String("items")).toArray(), sceneDepth, ranges[s].first, ranges[s].second, tracks, ids,
                      QStringLiteral("scene \"%1\"").arg(labels[s]), resolverFor(int(s))))
            return done();
        // The scene's text read aloud as stream sound from its first frame: the scene's
        // frames then follow the voice.
        const QString narration = scene.value(QLatin1String("narration")).toString();
        if (!narration.isEmpty()) {
            QString error;
            const QString voice = m_desc.value(QLatin1String("voice")).toString(QStringLiteral("pt-br"));
            const std::optional<StreamSound> speech = narrate(narration, voice, m_fps, &error);
            if (!speech) {
                fail(QStringLiteral("scene \"%1\": %2").arg(labels[s], error));
                return done();
            }
            // One block belongs to one frame. A longer narration would run into the frames of the
            // next scene and collide with the blocks there.
            if (int(speech->blocks.size()) > ranges[s].second - ranges[s].first) {
                fail(QStringLiteral("scene \"%1\": its narration lasts %2 frames, longer than the scene")
                         .arg(labels[s])
                         .arg(speech->blocks.size()));
                return done();
            }
            // The movie has one stream head, in its first frame, which describes all the blocks.
            // Narrations in different formats could not both be read with it.
            if (marks.streamHead && !(*marks.streamHead == speech->head)) {
                fail(QStringLiteral("scene \"%1\": narrations of one movie share one format").arg(labels[s]));
                return done();
            }
            marks.streamHead = speech->head;
            for (size_t b = 0; b < speech->blocks.size(); ++b)
                marks.streamBlocks.insert(ranges[s].first + int(b), speech->blocks[b]);
        }
    }
    if (!layerTracks(layers.value(QLatin1String("over")).toArray(), overDepth))
        return done();
    if (m_desc.value(QLatin1String("stopAtEnd")).toBool(false))
        marks.stops.insert(total - 1);
    if (m_nextId > 65000) {
        fail(QStringLiteral("too many characters"));
        return done();
    }

    // The tracks are complete here, so no further text can be laid out after the fonts are
    // written.
    addFontTags();
    swf::Movie movie;
    movie.header.version = std::uint8_t(m_version);
    movie.header.frameSize = rectOf(QRect(QPoint(0, 0), QPoint(width * 20, height * 20)));
    // Stored as 8.8 fixed point: 12 becomes 3072 and 12.5 becomes 3200. The limit of 120 frames
    // per second keeps it well within 16 bits.
    movie.header.frameRate = std::uint16_t(std::lround(m_fps * 256));
    movie.header.frameCount = std::uint16_t(total);
    movie.tags.push_back(swf::makeTag(swf::SetBackgroundColor{rgbaOf(*background)}));
    // The definitions go ahead of the first frame, so any character is known by the time a frame
    // places it.
    for (swf::Tag &tag : m_definitions)
        movie.tags.push_back(std::move(tag));
    for (swf::Tag &tag : timelineTags(tracks, total, marks))
        movie.tags.push_back(std::move(tag));
    movie.tags.push_back(swf::makeTag(swf::End{}));
    result.movie = std::move(movie);
    return done();
}

} // namespace

// Uses a new Builder for each call, so ids, caches and errors of one movie do not carry over to
// the next.
MovieResult buildMovie(const QString &descriptionFile)
{
    Builder builder;
    return builder.run(descriptionFile);
}

} // namespace moviegen
