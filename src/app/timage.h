#pragma once

#include "tgraphiccontrol.h"

#include <QImage>

// A picture control: draws its picture unscaled from the top-left corner, clipped to the
// control. With Transparent set, pixels of the picture's bottom-left colour are not drawn.
class TImage : public TGraphicControl
{
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);

    const QImage &Picture() const { return m_picture; }
    void setPicture(const QImage &picture);

    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize);
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool transparent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QImage m_drawn; // the picture as painted (colour key applied)
    bool m_autoSize = false;
    bool m_transparent = false;
    void prepare();
};
