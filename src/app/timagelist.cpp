/*
 * Holds equally sized pictures and copies one on request into a bitmap owned by the caller.
 */
#include "timagelist.h"

#include <QPainter>

TImageList::TImageList(QSize size, QList<QImage> pictures)
    : m_size(size)
    , m_pictures(std::move(pictures))
{
}

void TImageList::GetBitmap(int index, QImage &bitmap) const
{
    // Runs before the index check, so a bitmap of another size turns white even for index -1.
    if (bitmap.size() != m_size) {
        QImage resized(m_size, QImage::Format_RGB32);
        resized.fill(Qt::white);
        bitmap = resized;
    }
    if (index < 0 || index >= Count())
        return;
    QPainter painter(&bitmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_pictures.at(index));
}
