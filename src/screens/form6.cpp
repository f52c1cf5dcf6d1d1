#include "form6.h"

#include "form1.h"
#include "tshockwaveflash.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent)
    : TInfoScreen(QStringLiteral("Form6"), QStringLiteral("Form6.Image1"), parent)
{
}

// The credits screen starts the stage before it leaves: should the stage fail to start, the
// screen stays until it is closed again.
void TForm6::Image1Click()
{
    if (ResumeStage)
        Form1->ShockwaveFlash1->Play();
    Close();
}
