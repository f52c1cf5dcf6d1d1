#include "tgraphiccontrol.h"

#include <QApplication>
#include <QMouseEvent>

TGraphicControl::TGraphicControl(QWidget *parent)
    : QWidget(parent)
{
}

void TGraphicControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_clicked = true;
    emit OnMouseDown(event->button());
}

void TGraphicControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click: down, but its release raises no click.
    if (event->button() == Qt::LeftButton)
        m_clicked = false;
    emit OnMouseDown(event->button());
}

void TGraphicControl::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton) {
        const bool click = m_clicked && rect().contains(event->position().toPoint());
        m_clicked = false;
        if (click)
            emit OnClick();
        emit OnMouseUp(button);
        return;
    }
    // Right and middle buttons take no capture: the release belongs to whichever control is
    // under the pointer now.
    QWidget *under = QApplication::widgetAt(event->globalPosition().toPoint());
    auto *target = qobject_cast<TGraphicControl *>(under);
    if (target)
        emit target->OnMouseUp(button);
}
