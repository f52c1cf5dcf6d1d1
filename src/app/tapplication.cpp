#include "tapplication.h"

#include "messagedialogs.h"
#include "scaledscreen.h"
#include "tform.h"

#include <QApplication>
#include <QWindow>

Q_LOGGING_CATEGORY(lcShell, "lumora.shell", QtInfoMsg)

TApplication *Application = nullptr;
TScreen *Screen = nullptr;

TApplication::TApplication(QObject *parent)
    : QObject(parent)
{
    Application = this;
    if (!Screen)
        Screen = new TScreen;
}

TApplication::~TApplication()
{
    destroyForms();
    ScaledScreen::TearDown();
    if (Application == this)
        Application = nullptr;
    delete Screen;
    Screen = nullptr;
}

void TApplication::Initialize()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::setTitle(const QString &title)
{
    m_title = title;
    QGuiApplication::setApplicationDisplayName(title);
    qCDebug(lcShell, "title \"%s\"", qPrintable(title));
}

void TApplication::adoptForm(TForm *form)
{
    if (!m_mainForm)
        m_mainForm = form;
    m_forms.append(form);
    qCDebug(lcShell, "created %s", form->metaObject()->className());
}

int TApplication::Run()
{
    if (!m_terminated && m_mainForm) {
        m_mainForm->showMaximizedBorderless();
        // An end request made before the loop runs has already set m_terminated; one made
        // while it runs makes exec() return once the current handler is done.
        if (!m_terminated) {
            qCDebug(lcShell, "message loop running");
            QApplication::exec();
        }
    }
    qCDebug(lcShell, "message loop ended");
    destroyForms();
    return 0;
}

void TApplication::Terminate()
{
    if (!m_terminated)
        qCDebug(lcShell, "end request");
    m_terminated = true;
    // exit() only flags the running loops (nested modal ones too); they return once control
    // comes back to them, so the caller's handler runs to its end.
    QCoreApplication::exit(0);
}

void TApplication::Minimize()
{
    if (ScaledScreen::Active()) {
        ScaledScreen::Minimize();
        return;
    }
    for (TForm *form : std::as_const(m_forms)) {
        if (form->isVisible())
            form->showMinimized();
    }
}

void TApplication::ShowException(const QString &message)
{
    if (exceptionHandler) {
        exceptionHandler(message);
        return;
    }
    ShowMessage(message);
}

void TApplication::destroyForms()
{
    // Last created first; a form is hidden before its destroy handler runs.
    while (!m_forms.isEmpty()) {
        TForm *form = m_forms.takeLast();
        form->hide();
        qCDebug(lcShell, "destroying %s (%s)", form->metaObject()->className(),
                form->isVisible() ? "visible" : "hidden");
        form->DoDestroy();
        delete form;
    }
    m_mainForm = nullptr;
}

QCursor TScreen::cursorFor(int number) const
{
    return Cursors.value(number, QCursor(Qt::ArrowCursor));
}

void TScreen::setControlCursor(QWidget *control, int number) const
{
    control->setProperty("cursorNumber", number);
    control->setCursor(cursorFor(number));
}
