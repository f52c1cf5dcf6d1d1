#pragma once

#include <QWidget>

// A windowless control of the main screen (picture, label), with the mouse behaviour the
// screens were designed for:
// - A left press raises OnMouseDown and captures the mouse until its release; the release
//   (wherever the pointer is) raises OnClick first when the press began here and the pointer is
//   still inside, and OnMouseUp only after the click's handler has returned.
// - Right and middle presses raise OnMouseDown without capture and never click; their release
//   raises OnMouseUp on whichever enabled control is under the pointer then.
// - The second press of a double click raises OnMouseDown (and captures) but its release no
//   click.
// - Pointer enter and leave are worked out when the event queue runs empty, disabled controls
//   included: the control under the pointer is compared with the one found the time before.
//   While a control holds the capture only that control hears of it.
class TGraphicControl : public QWidget
{
    Q_OBJECT
public:
    explicit TGraphicControl(QWidget *parent = nullptr);
    ~TGraphicControl() override;

    // The control holding the mouse capture, if any.
    static TGraphicControl *CaptureControl();
    // The widget under the pointer as last worked out (a disabled one included), or null.
    static QWidget *MouseControl();

signals:
    void OnClick();
    void OnMouseDown(Qt::MouseButton button);
    void OnMouseUp(Qt::MouseButton button);

protected:
    // The pointer has entered or left the control. The base class does nothing with either;
    // subclasses pass them on as events of their own.
    virtual void MouseEntered() {}
    virtual void MouseLeft() {}

    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class PointerWatch;
    bool m_clicked = false; // a left press that may still become a click
};
