#include "tzovimage.h"

TZovImage::TZovImage(QWidget *parent)
    : TImage(parent)
{
}

void TZovImage::enterEvent(QEnterEvent *event)
{
    TImage::enterEvent(event);
    emit OnMouseEnter();
}

void TZovImage::leaveEvent(QEvent *event)
{
    TImage::leaveEvent(event);
    emit OnMouseLeave();
}
