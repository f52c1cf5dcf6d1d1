#pragma once

#include <QCursor>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

class TForm;

// Start-up, the window set and shutdown, at debug level: which form is created, when the loop
// runs and ends, which form is destroyed.
Q_DECLARE_LOGGING_CATEGORY(lcShell)

// The application object: title, the window set, the message loop and the end request.
// Forms are created hidden, in order, and destroyed last-created first once the loop ends.
class TApplication final : public QObject
{
    Q_OBJECT
public:
    explicit TApplication(QObject *parent = nullptr);
    ~TApplication() override;

    // Prepares the application: only an end request ends the message loop, never the closing
    // of some window.
    void Initialize();

    QString Title() const { return m_title; }
    void setTitle(const QString &title);

    // Builds the form hidden, stores it in `var`, and only then runs its creation handler, so
    // FormCreate and everything it calls may already use the variable. The first form created
    // becomes the main form.
    template <typename T>
    void CreateForm(T *&var)
    {
        T *form = new T();
        var = form;
        adoptForm(form);
        form->DoCreate();
    }

    TForm *MainForm() const { return m_mainForm; }

    // Shows the main form and dispatches events until an end request is taken up; then
    // destroys the forms, the last created first. Returns the process exit code.
    int Run();

    // The end request: only posts; the handler that makes it runs to its end.
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // All windows leave the screen; the taskbar entry brings them back as they were.
    void Minimize();

    // The default error handler: a modal message box titled with the application title.
    void ShowException(const QString &message);

    // Hook for tests: replaces how ShowException presents the message.
    std::function<void(const QString &)> exceptionHandler;

private:
    void adoptForm(TForm *form);
    void destroyForms();

    QString m_title;
    TForm *m_mainForm = nullptr;
    QList<TForm *> m_forms;
    bool m_terminated = false;
};

// Program-wide application object, as the platform's `Application`.
extern TApplication *Application;

// The screen's cursor table: cursor numbers to cursors. Number 0 is the platform's default.
class TScreen final
{
public:
    QMap<int, QCursor> Cursors;
    // The cursor registered under `number`, or the default arrow when none is.
    QCursor cursorFor(int number) const;
    // Gives a control cursor number `number` (its `Cursor` property); remembered on the widget
    // as the property "cursorNumber".
    void setControlCursor(QWidget *control, int number) const;
};

extern TScreen *Screen;
