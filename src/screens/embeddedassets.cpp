#include "embeddedassets.h"

#include <QHash>
#include <QPainter>

// Placeholder artwork until the real pictures land: plain pictures of the right sizes.
namespace {
struct PlaceholderSpec
{
    QSize size;
    QColor colour;
};

const QHash<QString, PlaceholderSpec> &pictureSpecs()
{
    static const QHash<QString, PlaceholderSpec> specs = {
        {QStringLiteral("Form1.Image1"), {{800, 600}, QColor(0xA8, 0xD8, 0xF0)}},
        {QStringLiteral("Form1.Image2"), {{12, 15}, Qt::blue}},
        {QStringLiteral("Form1.Image4"), {{10, 410}, QColor(0x20, 0x50, 0xC0)}},
        {QStringLiteral("Form1.Image3"), {{154, 87}, QColor(0x30, 0x80, 0x40)}},
        {QStringLiteral("Form1.ZovImage1"), {{154, 87}, QColor(0x30, 0x80, 0x40)}},
        {QStringLiteral("Form1.ZovImage2"), {{86, 87}, QColor(0x30, 0x50, 0xB0)}},
        {QStringLiteral("Form1.ZovImage3"), {{70, 85}, QColor(0xC0, 0x30, 0x30)}},
        {QStringLiteral("Form1.ZovImage4"), {{68, 90}, QColor(0xB0, 0x80, 0xA0)}},
        {QStringLiteral("Form1.ZovImage5"), {{34, 35}, Qt::lightGray}},
        {QStringLiteral("Form1.ZovImage6"), {{34, 35}, Qt::lightGray}},
        {QStringLiteral("Form2.Image1"), {{800, 600}, QColor(0xFF, 0xF8, 0xE0)}},
        {QStringLiteral("Form6.Image1"), {{800, 600}, QColor(0xE0, 0xF0, 0xFF)}},
        {QStringLiteral("Fcarregando.Image1"), {{200, 87}, QColor(0x20, 0x40, 0xA0)}},
    };
    return specs;
}

QImage plainPicture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
} // namespace

QImage EmbeddedPicture(const QString &name)
{
    const auto it = pictureSpecs().constFind(name);
    if (it == pictureSpecs().constEnd())
        return {};
    return plainPicture(it->size, it->colour);
}

TImageList EmbeddedImageList(const QString &name)
{
    static const QHash<QString, QString> buttonOf = {
        {QStringLiteral("botaoaulas"), QStringLiteral("Form1.Image3")},
        {QStringLiteral("exerciciosResolvidos"), QStringLiteral("Form1.ZovImage1")},
        {QStringLiteral("BotaoExer"), QStringLiteral("Form1.ZovImage2")},
        {QStringLiteral("botaoajuda"), QStringLiteral("Form1.ZovImage3")},
        {QStringLiteral("botaosaida"), QStringLiteral("Form1.ZovImage4")},
        {QStringLiteral("botaominimizar"), QStringLiteral("Form1.ZovImage5")},
        {QStringLiteral("botaoFechar"), QStringLiteral("Form1.ZovImage6")},
    };
    const auto it = buttonOf.constFind(name);
    if (it == buttonOf.constEnd())
        return {};
    const QImage normal = EmbeddedPicture(*it);
    const int count = (name == QLatin1String("botaominimizar") || name == QLatin1String("botaoFechar")) ? 2 : 3;
    QList<QImage> pictures;
    for (int i = 0; i < count; ++i) {
        QImage picture = normal.copy();
        QPainter painter(&picture);
        painter.setPen(QPen(i == 0 ? Qt::cyan : (i == 2 ? Qt::black : Qt::gray), 3));
        painter.drawRect(picture.rect().adjusted(1, 1, -2, -2));
        pictures.append(picture);
    }
    return TImageList(normal.size(), pictures);
}

QByteArray EmbeddedIdleMovie()
{
    return {};
}
