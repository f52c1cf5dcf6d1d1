#pragma once

#include "tgraphiccontrol.h"

#include <QColor>
#include <QFont>

// A text label. Opaque labels fill their rectangle with their colour first; a colour that is
// invalid (none) paints no background.
class TLabel : public TGraphicControl
{
    Q_OBJECT
public:
    explicit TLabel(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);

    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    void setWordWrap(bool wrap);
    bool wordWrap() const { return m_wordWrap; }
    void setTransparent(bool transparent);
    bool Transparent() const { return m_transparent; }
    QColor Color() const { return m_color; }
    void setColor(const QColor &color);
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor &color);
    // Sizes the label to its text (AutoSize).
    void adjustToText();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    bool m_wordWrap = false;
    bool m_transparent = false;
    QColor m_color = Qt::white;
    QColor m_fontColor = Qt::black;
};
