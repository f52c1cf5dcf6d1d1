// Opening the help and credits screens.
#include "form1.h"

// Placeholders until the information screens land.
void TForm1::ZovImage3Click() {}
void TForm1::Label5Click() {}
