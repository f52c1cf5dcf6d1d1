#include "endrequestsignals.h"
#include "form1.h"
#include "form2.h"
#include "form6.h"
#include "scaledscreen.h"
#include "tapplication.h"
#include "tfcarregando.h"
#include "tshockwaveflash.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/MAINICON.ico")));
    // The installed desktop entry, whose icon a Wayland session shows for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lumora.Lumora"));
    // --record-sound FILE: the lessons' sound goes to a WAV file instead of the sound device.
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--record-sound")); at >= 0 && at + 1 < args.size())
        TShockwaveFlash::setSoundRecording(args.at(at + 1));
    ScaledScreen::SetUp();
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
