/*
 * Paints a flat face and, over it, the optional border.
 */
#include "tpanel.h"

#include <QPainter>

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
}

void TPanel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TPanel::setSingleBorder(bool single)
{
    m_singleBorder = single;
    update();
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
    if (m_singleBorder) {
        painter.setPen(Qt::black);
        // A one-pixel outline reaches one past its rectangle's size: at 100 wide, 99 puts the
        // right edge on the last column.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
