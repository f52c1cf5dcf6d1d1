#include "form2.h"

#include "timage.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent)
    : TForm(parent)
{
    setCaption(QStringLiteral("Form2"));
    resize(800, 600);
    Image1 = new TImage(this);
    Image1->setGeometry(0, 0, 800, 600);
}
