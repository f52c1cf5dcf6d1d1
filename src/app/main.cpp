#include "endrequestsignals.h"
#include "form1.h"
#include "form2.h"
#include "form6.h"
#include "tapplication.h"
#include "tfcarregando.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/MAINICON.ico")));
    TApplication app;

    Application->Initialize();
    Application->setTitle(QStringLiteral("Lumora"));
    InstallEndRequestSignals();
    Application->CreateForm(Form1);
    Application->CreateForm(Form6);
    Application->CreateForm(Form2);
    Application->CreateForm(Fcarregando);
    return Application->Run();
}
