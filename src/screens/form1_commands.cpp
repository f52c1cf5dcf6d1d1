// Menu commands, topic panel, topic trees and the stage's steps.
#include "form1.h"

#include "tpanel.h"

// Placeholders until the main screen's behaviour lands.
void TForm1::Image3Click() {}
void TForm1::ZovImage1Click() {}
void TForm1::ZovImage2Click() {}
void TForm1::Image1Click() {}
void TForm1::apareceTimer() {}
void TForm1::HideTopicPanel(TPanel *) {}
void TForm1::TreeView1Click() {}
void TForm1::TreeView2Click() {}
void TForm1::ChamaSWFT1(const QString &) {}
void TForm1::ChamaSWFT2(const QString &) {}
void TForm1::ShowTopicPath(QTreeWidget *) {}
void TForm1::ShowIdleAnimation() {}
void TForm1::ShowLoadingSplash() {}
void TForm1::HideLoadingSplash() {}
