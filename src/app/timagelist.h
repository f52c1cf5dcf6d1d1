#pragma once

#include <QImage>
#include <QList>
#include <QSize>

// A numbered series of opaque pictures of one size; drawing one replaces every pixel under it.
class TImageList final
{
public:
    TImageList() = default;
    TImageList(QSize size, QList<QImage> pictures);

    QSize size() const { return m_size; }
    int Count() const { return int(m_pictures.size()); }
    // Copies picture `index` into `bitmap`, resized to the list's picture size. Out-of-range
    // indices leave the bitmap's pixels as they were.
    void GetBitmap(int index, QImage &bitmap) const;
    const QImage &picture(int index) const { return m_pictures.at(index); }

private:
    QSize m_size;
    QList<QImage> m_pictures;
};
