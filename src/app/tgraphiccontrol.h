#pragma once

#include <QWidget>

// A windowless control of the main screen (picture, label): mouse down, up and click as the
// platform the course was written for raised them. A left press captures the mouse until its
// release; the release inside raises OnClick first and OnMouseUp after the click's handler has
// returned. Right and middle presses take no capture and never click. The second press of a
// double click raises OnMouseDown but its release no click.
class TGraphicControl : public QWidget
{
    Q_OBJECT
public:
    explicit TGraphicControl(QWidget *parent = nullptr);

signals:
    void OnClick();
    void OnMouseDown(Qt::MouseButton button);
    void OnMouseUp(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_clicked = false; // a left press that may still become a click
};
