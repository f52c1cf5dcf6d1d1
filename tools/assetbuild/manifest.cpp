/*
 * Turns the JSON description of the assets into a Manifest. readManifest opens and parses the
 * file, then walks the pictures, lists, cursors and icons in turn, handing nested values to the
 * helpers of one Reader. A helper that meets a bad value records a message and returns something
 * usable, so the walk runs on to the end. The half-valid Manifest this can leave is thrown away by
 * the single check of the Reader's error before the return. Only a file that cannot be opened or
 * parsed ends the work early.
 */
#include "manifest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Collects the first problem found while walking the JSON; later reads are ignored.
struct Reader
{
    // Empty means no problem so far, so a message passed to fail must not be empty.
    QString error;

    void fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
    }

    // A missing or non-array value reads as an empty array and fails the length test, which makes
    // a size compulsory wherever this is called.
    QSize size(const QJsonValue &value, const QString &where)
    {
        const QJsonArray array = value.toArray();
        // toInt gives 0 for anything but a whole number, so the test against 0 also rejects ["64",
        // 32] and [64.5, 32].
        if (array.size() != 2 || array[0].toInt() <= 0 || array[1].toInt() <= 0) {
            fail(where + QStringLiteral(": size must be [width, height]"));
            return {};
        }
        return {array[0].toInt(), array[1].toInt()};
    }

    QPoint point(const QJsonValue &value, const QString &where)
    {
        // An absent point means (0, 0). An explicit null is not undefined, so it goes on to fail
        // the length test.
        if (value.isUndefined())
            return {};
        const QJsonArray array = value.toArray();
        if (array.size() != 2) {
            fail(where + QStringLiteral(": a point must be [x, y]"));
            return {};
        }
        return {array[0].toInt(), array[1].toInt()};
    }

    // An empty result means either absent, which is fine, or malformed, which is recorded. Callers
    // need not tell them apart, because a recorded problem sinks the whole manifest.
    std::optional<QRectF> rect(const QJsonValue &value, const QString &where)
    {
        if (value.isUndefined())
            return std::nullopt;
        const QJsonArray array = value.toArray();
        // Only the width and height have to be positive; x and y may be negative or fractional.
        if (array.size() != 4 || array[2].toDouble() <= 0 || array[3].toDouble() <= 0) {
            fail(where + QStringLiteral(": a rectangle must be [x, y, width, height]"));
            return std::nullopt;
        }
        return QRectF(array[0].toDouble(), array[1].toDouble(), array[2].toDouble(), array[3].toDouble());
    }

    QColor colour(const QJsonValue &value, const QString &where)
    {
        const QColor colour = QColor::fromString(value.toString());
        // A missing colour fails here just like a misspelt one, so callers with an optional colour
        // must test for the key first.
        if (!colour.isValid())
            fail(where + QStringLiteral(": bad colour \"%1\"").arg(value.toString()));
        return colour;
    }

    QList<Layer> layers(const QJsonValue &value, const QString &where)
    {
        QList<Layer> result;
        const QJsonArray array = value.toArray();
        // Covers a missing key, a value that is not an array and an empty array alike.
        if (array.isEmpty())
            fail(where + QStringLiteral(": needs at least one layer"));
        for (const QJsonValue &item : array) {
            const QJsonObject object = item.toObject();
            Layer layer;
            layer.svg = object.value(QStringLiteral("svg")).toString();
            if (layer.svg.isEmpty())
                fail(where + QStringLiteral(": a layer needs \"svg\""));
            // Left unset when absent: renderLayers then takes the whole picture as the target and
            // the SVG's own view box as the source.
            layer.rect = rect(object.value(QStringLiteral("rect")), where);
            layer.viewBox = rect(object.value(QStringLiteral("viewBox")), where);
            layer.mirror = object.value(QStringLiteral("mirror")).toBool(false);
            layer.stretch = object.value(QStringLiteral("stretch")).toBool(false);
            layer.opacity = object.value(QStringLiteral("opacity")).toDouble(1.0);
            result.append(layer);
        }
        return result;
    }

    std::optional<Halo> halo(const QJsonValue &value, const QString &where)
    {
        // Unlike a point or rectangle, a halo may also be written as null to say there is none.
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        Halo halo;
        // The colour is the one compulsory field; the others fall back to no offset, no spread, no
        // blur and full opacity.
        halo.colour = colour(object.value(QStringLiteral("colour")), where);
        halo.offset = point(object.value(QStringLiteral("offset")), where);
        halo.spread = object.value(QStringLiteral("spread")).toDouble(0);
        halo.blur = object.value(QStringLiteral("blur")).toDouble(0);
        halo.opacity = object.value(QStringLiteral("opacity")).toDouble(1);
        return halo;
    }
};

} // namespace

std::optional<Manifest> readManifest(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse failure leaves a null document, and only then does parseError hold something worth
    // reporting.
    if (document.isNull()) {
        *error = QStringLiteral("%1: %2 at offset %3").arg(path, parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    Reader reader;
    Manifest manifest;

    // A missing section reads as an empty array and simply adds nothing. The loop keeps the
    // temporary array alive until it ends.
    for (const QJsonValue &item : root.value(QStringLiteral("pictures")).toArray()) {
        const QJsonObject object = item.toObject();
        PictureSpec picture;
        picture.name = object.value(QStringLiteral("name")).toString();
        // Prefix for the messages of this entry, as in "picture Form1.Image1: size must be [width,
        // height]".
        const QString where = QStringLiteral("picture %1").arg(picture.name);
        picture.format = object.value(QStringLiteral("format")).toString();
        // The comparison is case-sensitive, so "JPEG" is refused.
        if (picture.format != QLatin1String("jpeg") && picture.format != QLatin1String("bmp"))
            reader.fail(where + QStringLiteral(": format must be \"jpeg\" or \"bmp\""));
        picture.quality = object.value(QStringLiteral("quality")).toInt(92);
        picture.size = reader.size(object.value(QStringLiteral("size")), where);
        for (const QJsonValue &colour : object.value(QStringLiteral("palette")).toArray())
            picture.palette.append(reader.colour(colour, where));
        // Without this test an absent background would be recorded as a bad colour, and the white
        // default of PictureSpec would be lost.
        if (object.contains(QStringLiteral("background")))
            picture.background = reader.colour(object.value(QStringLiteral("background")), where);
        picture.layers = reader.layers(object.value(QStringLiteral("layers")), where);
        manifest.pictures.append(picture);
    }

    // Styles are looked up by name, so several lists can share one set of states.
    const QJsonObject styles = root.value(QStringLiteral("styles")).toObject();
    for (const QJsonValue &item : root.value(QStringLiteral("lists")).toArray()) {
        const QJsonObject object = item.toObject();
        ListSpec list;
        list.name = object.value(QStringLiteral("name")).toString();
        const QString where = QStringLiteral("list %1").arg(list.name);
        list.button = object.value(QStringLiteral("button")).toString();
        list.size = reader.size(object.value(QStringLiteral("size")), where);
        const QJsonObject backdrop = object.value(QStringLiteral("backdrop")).toObject();
        list.backdropPicture = backdrop.value(QStringLiteral("picture")).toString();
        list.backdropAt = reader.point(backdrop.value(QStringLiteral("at")), where);
        list.face = reader.layers(object.value(QStringLiteral("face")), where);
        const QString styleName = object.value(QStringLiteral("style")).toString();
        const QJsonArray states = styles.value(styleName).toArray();
        // A style that exists but has no states ends up here too, so an accepted list has at least
        // one picture.
        if (states.isEmpty())
            reader.fail(where + QStringLiteral(": unknown style \"%1\"").arg(styleName));
        // The order of the states is kept, and a state's position becomes the number of its
        // picture in the list.
        for (const QJsonValue &stateValue : states) {
            const QJsonObject stateObject = stateValue.toObject();
            ListState state;
            state.shift = reader.point(stateObject.value(QStringLiteral("shift")), where);
            state.halo = reader.halo(stateObject.value(QStringLiteral("halo")), where);
            list.states.append(state);
        }
        manifest.lists.append(list);
    }

    for (const QJsonValue &item : root.value(QStringLiteral("cursors")).toArray()) {
        const QJsonObject object = item.toObject();
        // The values must follow the field order of CursorSpec. Both are strings, so a swap would
        // still compile.
        manifest.cursors.append({object.value(QStringLiteral("name")).toString(),
                                 object.value(QStringLiteral("source")).toString()});
    }

    for (const QJsonValue &item : root.value(QStringLiteral("icons")).toArray()) {
        const QJsonObject object = item.toObject();
        IconSpec icon;
        icon.name = object.value(QStringLiteral("name")).toString();
        const QString where = QStringLiteral("icon %1").arg(icon.name);
        icon.layers = reader.layers(object.value(QStringLiteral("layers")), where);
        for (const QJsonValue &colour : object.value(QStringLiteral("palette")).toArray())
            icon.palette.append(reader.colour(colour, where));
        manifest.icons.append(icon);
    }

    // This has to come after every section, since the helpers report problems only through the
    // Reader.
    if (!reader.error.isEmpty()) {
        *error = reader.error;
        return std::nullopt;
    }
    return manifest;
}
