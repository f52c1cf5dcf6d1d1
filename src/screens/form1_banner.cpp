// The online banner's strip, timers and check.
#include "form1.h"

#include "tpanel.h"
#include "ttimer.h"

// Placeholders until the banner lands.
void TForm1::createBanner()
{
    Contador_Tempo = new TTimer(this);
    Contador_Tempo->setInterval(300000);
    desce = new TTimer(this);
    desce->setInterval(1);
}

void TForm1::Contador_TempoTimer() {}
void TForm1::desceTimer() {}
void TForm1::SpeedButton1Click() {}
