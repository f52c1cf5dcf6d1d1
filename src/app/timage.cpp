/*
 * Keeps the picture as given beside a painted copy that prepare() rebuilds whenever the picture or
 * transparency changes, so painting only has to draw the copy.
 */
#include "timage.h"

#include <QPainter>

TImage::TImage(QWidget *parent)
    : TGraphicControl(parent)
{
}

void TImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    prepare();
    // A null picture leaves the control at its current size.
    if (m_autoSize && !m_picture.isNull())
        resize(m_picture.size());
    update();
}

void TImage::setAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    if (m_autoSize && !m_picture.isNull())
        resize(m_picture.size());
}

void TImage::setTransparent(bool transparent)
{
    m_transparent = transparent;
    setAttribute(Qt::WA_TranslucentBackground, transparent);
    prepare();
    update();
}

void TImage::prepare()
{
    if (!m_transparent || m_picture.isNull()) {
        m_drawn = m_picture;
        return;
    }
    m_drawn = m_picture.convertToFormat(QImage::Format_ARGB32);
    // The mask drops alpha, so only colour is compared: a corner of 0xFFFF00FF gives key 0xFF00FF,
    // which 0x80FF00FF matches too.
    const QRgb key = m_drawn.pixel(0, m_drawn.height() - 1) & 0xFFFFFF;
    for (int y = 0; y < m_drawn.height(); ++y) {
        // scanLine() detaches the copy from any data shared with m_picture, which therefore keeps
        // its keyed pixels.
        auto *line = reinterpret_cast<QRgb *>(m_drawn.scanLine(y));
        for (int x = 0; x < m_drawn.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
        }
    }
}

void TImage::paintEvent(QPaintEvent *)
{
    if (m_drawn.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_drawn);
}
