/*
 * Paints a caption over an optional background; the setters store a value and request a repaint,
 * but leave the label's size alone.
 */
#include "tlabel.h"

#include <QFontMetrics>
#include <QPainter>

TLabel::TLabel(QWidget *parent)
    : TGraphicControl(parent)
{
}

void TLabel::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TLabel::setWordWrap(bool wrap)
{
    m_wordWrap = wrap;
    update();
}

void TLabel::setTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

void TLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TLabel::setFontColor(const QColor &color)
{
    m_fontColor = color;
    update();
}

void TLabel::adjustToText()
{
    // Measures the caption as one line, ignoring word wrap, and has to be called again after the
    // caption or font changes.
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(m_caption), metrics.height());
}

void TLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_transparent && m_color.isValid())
        painter.fillRect(rect(), m_color);
    painter.setPen(m_fontColor);
    painter.setFont(font());
    // drawText() takes alignment and wrapping in one set of flags, so the wrap bit is added to the
    // alignment.
    int flags = int(m_alignment);
    if (m_wordWrap)
        flags |= Qt::TextWordWrap;
    painter.drawText(rect(), flags, m_caption);
}
