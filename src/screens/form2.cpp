#include "form2.h"

#include "form1.h"
#include "tshockwaveflash.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent)
    : TInfoScreen(QStringLiteral("Form2"), QStringLiteral("Form2.Image1"), parent)
{
}

// The help screen leaves first, then the stage runs on: should the stage fail to start, the
// screen is gone all the same.
void TForm2::Image1Click()
{
    Close();
    if (ResumeStage)
        Form1->ShockwaveFlash1->Play();
}
