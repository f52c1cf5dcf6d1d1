#include "embeddedassets.h"

#include "format/jpeg.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAssets, "lumora.assets")

// The pictures live in the program's resources (built from assets/ by assetbuild):
//   :/pictures/<Window.Control>.jpg or .bmp   a picture control's stored picture
//   :/lists/<list>/<index>.bmp                an image list's pictures, 0 hover, 1 normal, 2 pressed
//   :/icons/MAINICON.ico, :/cursors/MAO.cur   the icon and the cursor
//   :/movies/fundo.swf                        the idle animation's movie
namespace {

QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Every picture is opaque; the screens draw them as RGB32.
QImage decodePicture(const QByteArray &bytes, const char *format)
{
    QImage image = QImage::fromData(bytes, format);
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

// JPEGs go through the engine's own libjpeg-turbo decoder, the one movies' bitmaps use.
QImage decodeJpegPicture(const QByteArray &bytes)
{
    const auto bitmap = swf::decodeJpeg(
        std::span(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
    if (!bitmap.ok())
        return {};
    const swf::Bitmap &pixels = bitmap.value();
    const QImage view(reinterpret_cast<const uchar *>(pixels.pixels.data()), int(pixels.width),
                      int(pixels.height), int(pixels.width) * 4, QImage::Format_ARGB32_Premultiplied);
    return view.convertToFormat(QImage::Format_RGB32); // converting copies out of `pixels`
}

struct ListInfo
{
    const char *name;
    int count;
};

constexpr ListInfo kLists[] = {
    {"botaoaulas", 3}, {"exerciciosResolvidos", 3}, {"BotaoExer", 3}, {"botaoajuda", 3},
    {"botaosaida", 3}, {"botaominimizar", 2}, {"botaoFechar", 2},
};

} // namespace

QImage EmbeddedPicture(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QString base = QStringLiteral(":/pictures/") + name;
    if (QFile::exists(base + QStringLiteral(".jpg"))) {
        QImage image = decodeJpegPicture(resourceBytes(base + QStringLiteral(".jpg")));
        if (image.isNull())
            qCWarning(lcAssets) << "cannot decode the JPEG picture" << name;
        return image;
    }
    if (QFile::exists(base + QStringLiteral(".bmp"))) {
        QImage image = decodePicture(resourceBytes(base + QStringLiteral(".bmp")), "BMP");
        if (image.isNull())
            qCWarning(lcAssets) << "cannot decode the BMP picture" << name;
        return image;
    }
    return {};
}

TImageList EmbeddedImageList(const QString &name)
{
    for (const ListInfo &info : kLists) {
        if (name != QLatin1String(info.name))
            continue;
        QList<QImage> pictures;
        for (int i = 0; i < info.count; ++i) {
            const QImage picture =
                decodePicture(resourceBytes(QStringLiteral(":/lists/%1/%2.bmp").arg(name).arg(i)), "BMP");
            if (picture.isNull() || (!pictures.isEmpty() && picture.size() != pictures.first().size())) {
                qCWarning(lcAssets) << "image list" << name << "has a missing or odd picture" << i;
                return {};
            }
            pictures.append(picture);
        }
        return TImageList(pictures.first().size(), pictures);
    }
    return {};
}

QByteArray EmbeddedIdleMovie()
{
    return resourceBytes(QStringLiteral(":/movies/fundo.swf"));
}
