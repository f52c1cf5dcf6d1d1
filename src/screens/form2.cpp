#include "form2.h"

#include "embeddedassets.h"
#include "form1.h"
#include "infoscreenkeys.h"
#include "timage.h"
#include "tshockwaveflash.h"

#include <QKeyEvent>

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent)
    : TForm(parent)
{
    setCaption(QStringLiteral("Form2"));
    resize(800, 600);
    // Drawn at its own size from the top-left corner; the form's colour shows past it.
    Image1 = new TImage(this);
    Image1->setGeometry(rect());
    Image1->setPicture(EmbeddedPicture(QStringLiteral("Form2.Image1")));

    connect(Image1, &TImage::OnClick, this, &TForm2::Image1Click);
}

void TForm2::FormKeyPress(QChar Key)
{
    if (Key.unicode() == EscapeCharacter)
        Image1Click();
}

// The help screen leaves first, then the stage runs on: should the stage fail to start, the
// screen is gone all the same.
void TForm2::Image1Click()
{
    Close();
    if (ResumeStage)
        Form1->ShockwaveFlash1->Play();
}

void TForm2::keyPressEvent(QKeyEvent *event)
{
    if (const auto key = TypedCharacter(event))
        FormKeyPress(*key);
}

void TForm2::resizeEvent(QResizeEvent *event)
{
    Image1->setGeometry(rect());
    TForm::resizeEvent(event);
}
