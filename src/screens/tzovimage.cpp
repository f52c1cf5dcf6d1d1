#include "tzovimage.h"

TZovImage::TZovImage(QWidget *parent)
    : TImage(parent)
{
}

void TZovImage::MouseEntered()
{
    TImage::MouseEntered();
    emit OnMouseEnter();
}

void TZovImage::MouseLeft()
{
    TImage::MouseLeft();
    emit OnMouseLeave();
}
