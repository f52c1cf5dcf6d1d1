#include "tfcarregando.h"

#include "timage.h"

#include <QGuiApplication>
#include <QScreen>

TFcarregando *Fcarregando = nullptr;

TFcarregando::TFcarregando(QWidget *parent)
    : TForm(parent)
{
    setCaption(QStringLiteral("Carregando"));
    resize(200, 88);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    Image1 = new TImage(this);
    Image1->setGeometry(0, 0, 200, 88);
}
