#include "form6.h"

#include "timage.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent)
    : TForm(parent)
{
    setCaption(QStringLiteral("Form6"));
    resize(800, 600);
    Image1 = new TImage(this);
    Image1->setGeometry(0, 0, 800, 600);
}
