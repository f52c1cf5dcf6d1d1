#include "form6.h"

#include "embeddedassets.h"
#include "form1.h"
#include "infoscreenkeys.h"
#include "timage.h"
#include "tshockwaveflash.h"

#include <QKeyEvent>

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent)
    : TForm(parent)
{
    setCaption(QStringLiteral("Form6"));
    resize(800, 600);
    // Drawn at its own size from the top-left corner; the form's colour shows past it.
    Image1 = new TImage(this);
    Image1->setGeometry(rect());
    Image1->setPicture(EmbeddedPicture(QStringLiteral("Form6.Image1")));

    connect(Image1, &TImage::OnClick, this, &TForm6::Image1Click);
}

void TForm6::FormKeyPress(QChar Key)
{
    if (Key.unicode() == EscapeCharacter)
        Image1Click();
}

// The credits screen starts the stage before it leaves: should the stage fail to start, the
// screen stays until it is closed again.
void TForm6::Image1Click()
{
    if (ResumeStage)
        Form1->ShockwaveFlash1->Play();
    Close();
}

void TForm6::keyPressEvent(QKeyEvent *event)
{
    if (const auto key = TypedCharacter(event))
        FormKeyPress(*key);
}

void TForm6::resizeEvent(QResizeEvent *event)
{
    Image1->setGeometry(rect());
    TForm::resizeEvent(event);
}
