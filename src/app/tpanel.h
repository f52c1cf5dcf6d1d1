#pragma once

#include <QColor>
#include <QWidget>

// A windowed container control: a flat face in its colour, with an optional single border.
class TPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent = nullptr);

    QColor Color() const { return m_color; }
    void setColor(const QColor &color);
    bool SingleBorder() const { return m_singleBorder; }
    void setSingleBorder(bool single);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = QColor(0xF0, 0xF0, 0xF0);
    bool m_singleBorder = false;
};
