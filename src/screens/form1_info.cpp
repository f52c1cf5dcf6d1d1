// Opening the help and credits screens.
#include "form1.h"

#include "form2.h"
#include "form6.h"
#include "tshockwaveflash.h"

// Both screens stop the stage while they are shown and remember whether it was running; the
// idle animation is left as it is.
void TForm1::ZovImage3Click()
{
    ResumeStage = ShockwaveFlash1->IsPlaying();
    ShockwaveFlash1->Stop();
    Form2->ShowModal();
}

void TForm1::Label5Click()
{
    ResumeStage = ShockwaveFlash1->IsPlaying();
    ShockwaveFlash1->Stop();
    Form6->ShowModal();
}
