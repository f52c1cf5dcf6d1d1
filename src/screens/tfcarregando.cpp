#include "tfcarregando.h"

#include "embeddedassets.h"
#include "timage.h"

#include <QGuiApplication>
#include <QScreen>

TFcarregando *Fcarregando = nullptr;

TFcarregando::TFcarregando(QWidget *parent)
    : TForm(parent)
{
    setCaption(QStringLiteral("Carregando"));
    setFixedSize(200, 88);
    // The picture fills the client area; being a row shorter, it leaves the window's own colour
    // along the bottom edge.
    Image1 = new TImage(this);
    Image1->setGeometry(rect());
    Image1->setPicture(EmbeddedPicture(QStringLiteral("Fcarregando.Image1")));
}

void TFcarregando::showEvent(QShowEvent *event)
{
    // Centred on the screen as it is now: the display mode may have changed since start-up.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    TForm::showEvent(event);
}
