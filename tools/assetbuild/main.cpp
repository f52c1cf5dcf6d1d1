// assetbuild: renders the artwork sources listed in a manifest into the files the program
// embeds (JPEG and BMP pictures, image-list pictures, a .cur cursor, an .ico icon) and writes
// the Qt resource collection that lists them.
//
//   assetbuild <manifest.json> <assets dir> <output dir> [--preview <dir>]

#include "encoders.h"
#include "manifest.h"
#include "raster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

namespace {

// Returns the exit status 1, so that main can report and leave in one statement.
int fail(const QString &message)
{
    std::fprintf(stderr, "assetbuild: %s\n", qPrintable(message));
    return 1;
}

// Creates missing parent folders and replaces an existing file. A short write counts as a failure,
// and `error` is set just in that case or when the file does not open.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

// The pixel-art cursor source: "hotspot X Y", then 32 rows of 32 characters ('.' transparent,
// '#' black, 'o' white); lines starting with ';' are comments.
bool readCursorSource(const QString &path, QList<QList<CursorPixel>> *pixels, QPoint *hotSpot, QString *error)
{
    // Rows are appended to `pixels`, so the caller has to pass an empty list. The number of rows
    // and their lengths are not judged here; encodeCursor rejects anything but 32 by 32.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    bool haveHotSpot = false;
    int lineNumber = 0;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        // Counted before blank lines and comments are skipped, so that messages give the line as
        // an editor shows it.
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1String("hotspot"))) {
            const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Both flags stay false when the line does not have exactly three parts, so a missing
            // number and an unreadable one end in the same message. "hotspot 3 4" gives the point
            // (3, 4).
            bool okX = false, okY = false;
            if (parts.size() == 3)
                *hotSpot = QPoint(parts[1].toInt(&okX), parts[2].toInt(&okY));
            if (!okX || !okY) {
                *error = QStringLiteral("%1:%2: hotspot needs two numbers").arg(path).arg(lineNumber);
                return false;
            }
            haveHotSpot = true;
            continue;
        }
        QList<CursorPixel> row;
        for (QChar c : line) {
            if (c == QLatin1Char('.'))
                row.append(CursorPixel::Transparent);
            else if (c == QLatin1Char('#'))
                row.append(CursorPixel::Black);
            else if (c == QLatin1Char('o'))
                row.append(CursorPixel::White);
            else {
                *error = QStringLiteral("%1:%2: unknown pixel '%3'").arg(path).arg(lineNumber).arg(c);
                return false;
            }
        }
        pixels->append(row);
    }
    // There is no default hot spot: a source without that line is refused even if its pixels are
    // good.
    if (!haveHotSpot) {
        *error = QStringLiteral("%1: no hotspot line").arg(path);
        return false;
    }
    return true;
}

// The relative path serves both for writing the file and for its entry in the resource collection,
// so the two cannot drift apart. List "menu", index 2 gives lists/menu/2.bmp.
QString listPicturePath(const QString &list, int index)
{
    return QStringLiteral("lists/%1/%2.bmp").arg(list).arg(index);
}

// A picture of the main screen with its buttons in place, for looking at the art while
// drawing it; `hover` shows every menu button's hover picture instead of its normal one.
QImage previewMainScreen(const QImage &background, const Manifest &manifest,
                         const QHash<QString, QList<QImage>> &lists, int state)
{
    // Painting happens on a copy, so the same background can be used again for the next state.
    QImage screen = background.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&screen);
    for (const ListSpec &list : manifest.lists) {
        const QList<QImage> &pictures = lists.value(list.name);
        // A list with fewer pictures than the wanted state shows its last one: with two pictures,
        // state 2 falls back to index 1.
        const int index = std::min<int>(state, int(pictures.size()) - 1);
        painter.drawImage(list.backdropAt, pictures.at(index));
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::blue);
    painter.drawText(QRect(711, 56, 52, 16), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Créditos"));
    return screen;
}

} // namespace

// Works in a fixed order: pictures, then the lists that are cut out of them, then cursors and
// icons, and the resource collection after all of them. The first failure ends the run with status
// 1 and leaves the files written so far, but the collection is not rewritten. Each step adds its
// paths to `resources`, which becomes that collection.
int main(int argc, char *argv[])
{
    // Rendering needs fonts but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable must be set before this object is made, because the platform plugin is
    // chosen in its constructor.
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString previewDir;
    // The option may stand anywhere. It is taken out with its value, so that the three remaining
    // arguments can be read by position; without a value it stays and counts as an argument.
    if (const qsizetype at = args.indexOf(QStringLiteral("--preview")); at >= 0 && at + 1 < args.size()) {
        previewDir = args.at(at + 1);
        args.remove(at, 2);
    }
    if (args.size() != 3)
        return fail(QStringLiteral("usage: assetbuild <manifest.json> <assets dir> <output dir> [--preview <dir>]"));
    const QString manifestPath = args[0];
    const QString assetsDir = args[1];
    const QDir out(args[2]);

    // Text in the drawings names these families; a substitute font would change the art.
    for (const QString &family : {QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif")})
        if (!QFontDatabase::families().contains(family))
            return fail(QStringLiteral("font family \"%1\" is not installed (fonts-liberation2)").arg(family));

    // Shared by the helpers below, which fill it when they fail; it is read after a failed call.
    QString error;
    const std::optional<Manifest> manifest = readManifest(manifestPath, &error);
    if (!manifest)
        return fail(error);

    QStringList resources;
    QHash<QString, QImage> decoded; // each picture as the program will see it

    for (const PictureSpec &entry : manifest->pictures) {
        QImage image = renderLayers(entry.size, entry.layers, assetsDir, entry.background, &error);
        if (image.isNull())
            return fail(error);
        // Snapping comes before encoding, so the palette colours are what the encoder receives.
        if (!entry.palette.isEmpty())
            image = snapToPalette(image, entry.palette);
        // Any format other than "jpeg" is written as BMP, and the file extension below follows the
        // same choice.
        const bool jpeg = entry.format == QLatin1String("jpeg");
        const EncodeResult encoded = jpeg ? encodeJpeg(image, entry.quality) : encodeBmp24(image);
        if (!encoded.error.isEmpty())
            return fail(QStringLiteral("%1: %2").arg(entry.name, encoded.error));
        const QString resource = QStringLiteral("pictures/%1.%2").arg(entry.name, jpeg ? QStringLiteral("jpg") : QStringLiteral("bmp"));
        if (!writeFile(out.filePath(resource), encoded.bytes, &error))
            return fail(error);
        resources.append(resource);
        // Reads back the encoded bytes instead of keeping `image`, so that the losses of JPEG also
        // appear in the backdrops cut from this picture and in the previews.
        decoded.insert(entry.name, QImage::fromData(encoded.bytes).convertToFormat(QImage::Format_RGB32));
    }

    QHash<QString, QList<QImage>> listPictures;
    for (const ListSpec &entry : manifest->lists) {
        // An unknown name yields a null image, so a list can lie only on a picture from the
        // manifest's own picture entries.
        const QImage source = decoded.value(entry.backdropPicture);
        if (source.isNull())
            return fail(QStringLiteral("list %1: no picture \"%2\" to lie on").arg(entry.name, entry.backdropPicture));
        // The part of the picture that the button will cover, cut at the button's place and size,
        // so that the finished BMP blends in without needing transparency.
        const QImage backdrop = source.copy(QRect(entry.backdropAt, entry.size));
        // Rendered once without a background; the loop below then combines it with the backdrop
        // for each state.
        const QImage face = renderLayers(entry.size, entry.face, assetsDir, std::nullopt, &error);
        if (face.isNull())
            return fail(error);
        QList<QImage> pictures;
        for (int i = 0; i < entry.states.size(); ++i) {
            // The position of a state in the manifest becomes its file number, so reordering the
            // states changes which picture an index means.
            const QImage picture = composeListPicture(backdrop, face, entry.states[i]);
            const EncodeResult encoded = encodeBmp24(picture);
            if (!writeFile(out.filePath(listPicturePath(entry.name, i)), encoded.bytes, &error))
                return fail(error);
            resources.append(listPicturePath(entry.name, i));
            // The button's own picture is its list's normal picture.
            if (i == 1 && !entry.button.isEmpty()) {
                // The same bytes are written under a second name, so the two files are identical.
                // A list with fewer than two states gets no such file.
                const QString resource = QStringLiteral("pictures/%1.bmp").arg(entry.button);
                if (!writeFile(out.filePath(resource), encoded.bytes, &error))
                    return fail(error);
                resources.append(resource);
            }
            pictures.append(picture);
        }
        // Kept for the previews at the end; the files themselves are already written.
        listPictures.insert(entry.name, pictures);
    }

    for (const CursorSpec &entry : manifest->cursors) {
        // Declared inside the loop because readCursorSource appends: rows left from an earlier
        // cursor would make the count wrong.
        QList<QList<CursorPixel>> pixels;
        QPoint hotSpot;
        if (!readCursorSource(QDir(assetsDir).filePath(entry.source), &pixels, &hotSpot, &error))
            return fail(error);
        const EncodeResult encoded = encodeCursor(pixels, hotSpot);
        if (!encoded.error.isEmpty())
            return fail(QStringLiteral("cursor %1: %2").arg(entry.name, encoded.error));
        const QString resource = QStringLiteral("cursors/%1.cur").arg(entry.name);
        if (!writeFile(out.filePath(resource), encoded.bytes, &error))
            return fail(error);
        resources.append(resource);
    }

    for (const IconSpec &entry : manifest->icons) {
        // The size is fixed because encodeIcon16 refuses anything but 32 x 32.
        const QImage image = renderLayers(QSize(32, 32), entry.layers, assetsDir, std::nullopt, &error);
        if (image.isNull())
            return fail(error);
        const EncodeResult encoded = encodeIcon16(image, entry.palette);
        if (!encoded.error.isEmpty())
            return fail(QStringLiteral("icon %1: %2").arg(entry.name, encoded.error));
        const QString resource = QStringLiteral("icons/%1.ico").arg(entry.name);
        if (!writeFile(out.filePath(resource), encoded.bytes, &error))
            return fail(error);
        resources.append(resource);
        // The desktop's copy of the icon: the same 16-colour picture as a PNG.
        const QImage quantised = QImage::fromData(encoded.bytes, "ICO");
        if (quantised.isNull() || !quantised.save(out.filePath(QStringLiteral("%1.png").arg(entry.name)), "PNG"))
            return fail(QStringLiteral("icon %1: cannot write its PNG copy").arg(entry.name));
    }

    // Paths in the collection are relative to the collection file, which lies at the top of the
    // output folder, where the entries were written from. The prefix makes them available as
    // ":/pictures/..." and so on. The PNG copies are left out of it.
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString &resource : resources)
        qrc += "  <file>" + resource.toUtf8() + "</file>\n";
    qrc += "</qresource>\n</RCC>\n";
    if (!writeFile(out.filePath(QStringLiteral("assets.qrc")), qrc, &error))
        return fail(error);

    // Previews come after all the real output and do not affect the exit status.
    if (!previewDir.isEmpty()) {
        QDir().mkpath(previewDir);
        // The main-screen previews depend on a picture of exactly this name; without it they are
        // skipped and the other previews are still made.
        const QImage background = decoded.value(QStringLiteral("Form1.Image1"));
        if (!background.isNull())
            for (int state = 0; state < 3; ++state)
                previewMainScreen(background, *manifest, listPictures, state)
                    .save(QDir(previewDir).filePath(QStringLiteral("main-%1.png").arg(state)));
        for (const PictureSpec &entry : manifest->pictures)
            decoded.value(entry.name).save(QDir(previewDir).filePath(entry.name + QStringLiteral(".png")));
        // The hash has no fixed order, which does not matter here, as each strip is named after
        // its own list.
        for (auto it = listPictures.cbegin(); it != listPictures.cend(); ++it) {
            const QList<QImage> &pictures = it.value();
            const QSize size = pictures.first().size();
            // The pictures stand side by side at three times their size: three of 40 x 20 make a
            // strip of 360 x 60.
            QImage strip(size.width() * int(pictures.size()) * 3, size.height() * 3, QImage::Format_RGB32);
            QPainter painter(&strip);
            for (int i = 0; i < pictures.size(); ++i)
                painter.drawImage(QRect(i * size.width() * 3, 0, size.width() * 3, size.height() * 3), pictures[i]);
            // Ends the painting before the strip is saved, so that the image is complete and no
            // longer in use by the painter.
            painter.end();
            strip.save(QDir(previewDir).filePath(QStringLiteral("list-%1.png").arg(it.key())));
        }
    }
    return 0;
}
