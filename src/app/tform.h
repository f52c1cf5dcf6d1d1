#pragma once

#include <QColor>
#include <QWidget>

class QEventLoop;

// Base of the program's windows: borderless, created hidden, shown maximised over the screen
// or modally. On a Wayland session they are forms inside one scaled full-screen window
// instead (scaledscreen.h). Subclasses build their controls in the constructor and do their start-up work in
// FormCreate, which the application runs once the form's variable is set.
class TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    // Runs the creation handler (FormCreate). Called by TApplication::CreateForm.
    void DoCreate();
    // Runs the destroy handler (FormDestroy) once, while the form's controls still exist.
    // Called by TApplication before it deletes the form.
    void DoDestroy();

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    QColor Color() const { return m_color; }
    void setColor(const QColor &color);

    // Shows the form borderless over the whole screen, as a maximised window without a frame.
    void showMaximizedBorderless();

    // Shows the form modally over the whole screen and returns once it has been closed.
    void ShowModal();
    bool isModal() const { return m_modalLoop != nullptr; }

    // Asks the form to close. A modal form leaves the screen once the current handler returns.
    void Close();

protected:
    virtual void FormCreate() {}
    virtual void FormDestroy() {}
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    QColor m_color = QColor(0xF0, 0xF0, 0xF0);
    QEventLoop *m_modalLoop = nullptr;
    bool m_destroyHandled = false;
};
